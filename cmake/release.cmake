# The release's date, as the time stamp that every shipped file and archive entry carries, so
# that two builds of one commit give the same bytes. The version lives in docs/debian/changelog
# (read by CMakeLists.txt). The changelog and the man page state both in words; .ci/run checks
# that they agree, since a release is made there and a configure has no need to.
set(FUNDPOKE_RELEASE_DATE 1797940800)
