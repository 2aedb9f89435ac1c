#!/bin/sh
# The Windows suite's read-only case, run by root: wine as root may write any file, so the
# suite runs as nobody, with a wine prefix of its own, on copies of the programs.
#   windows_read_only.sh WINDOWS_BUILD_DIR WINE SETPRIV
set -eu
build=$1 wine=$2 setpriv=$3
if [ "$(id -u)" -ne 0 ]; then
    echo "not root: e2e_windows runs the read-only case as this user"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/fundpoke.exe" "$build/tests/e2e_windows_test.exe" "$work/"
chown -R nobody:nogroup "$work"
chmod 755 "$work"
"$setpriv" --reuid=nobody --regid=nogroup --clear-groups \
    env HOME="$work" WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    FUNDPOKE_PROGRAM="$work/fundpoke.exe" \
    "$wine" "$work/e2e_windows_test.exe" --gtest_filter='*ReadOnly*'
