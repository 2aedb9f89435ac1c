# cmake -DFILE=PATH -P checksum.cmake: PATH.sha256 beside it, in the form sha256sum -c reads.
file(SHA256 ${FILE} digest)
get_filename_component(name ${FILE} NAME)
file(WRITE ${FILE}.sha256 "${digest}  ${name}\n")
