# Where wine is: on PATH (Debian's wine package), or where Debian's wine64 package leaves its
# loader without putting it on PATH. Read by the native build and by the Windows toolchain.
find_program(FUNDPOKE_WINE NAMES wine wine64 HINTS /usr/lib/wine DOC "wine, to run Windows programs")
