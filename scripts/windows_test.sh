#!/usr/bin/env bash
# The Windows step of ./test: installs the cross compiler and wine, builds the libraries
# (once; later runs take them from the cache, scripts/windows_deps.sh), cross-builds the
# core, seo5-cli.exe and their tests, and runs the tests under wine, the CLI's script tests
# against the Linux sandbox of the default build (SEO5_LINUX_BUILD, default build/).
#
# The wine prefix is made once (WINEPREFIX, default /var/cache/seo5-wine) and one wine
# server is kept for the whole step: each program then starts in a fraction of a second.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${SEO5_JOBS:-$(nproc)}
step_start=$SECONDS

SEO5_MINGW_PREFIX=$(scripts/windows_deps.sh)
export SEO5_MINGW_PREFIX
export SEO5_LINUX_BUILD=${SEO5_LINUX_BUILD:-$PWD/build}
export WINEPREFIX=${WINEPREFIX:-/var/cache/seo5-wine}
# No Mono or Gecko: nothing here needs .NET or an HTML engine, and asking for them stalls.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
echo "=== windows: libraries ready after $((SECONDS - step_start)) s"

# The sandbox and the file writer of the Linux build are the script tests' other side.
cmake --build "$SEO5_LINUX_BUILD" -j "$jobs" --target seo5-sandbox seo5-write-file >/dev/null

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "=== windows: making the wine prefix $WINEPREFIX"
  wineboot -i >/dev/null 2>&1
fi
# A server of this prefix that already runs (exit 2) is someone else's: used, not ended.
server=0
wineserver -p || server=$?
case $server in
  0) trap 'wineserver -k 2>/dev/null || true' EXIT ;;
  2) echo "=== windows: using the wine server that runs for $WINEPREFIX" ;;
  *) echo "windows: wineserver -p failed ($server)" >&2; exit 1 ;;
esac
# The first program of a new server starts wine's own services; that wait belongs here,
# not inside the first test's time limit.
wine cmd /c exit >/dev/null 2>&1 || true

echo "=== windows: configure and build"
build_start=$SECONDS
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
echo "=== windows: built in $((SECONDS - build_start)) s"

echo "=== windows: test under wine"
test_start=$SECONDS
ctest --preset windows -j "$jobs" --timeout 900
echo "=== windows: tests took $((SECONDS - test_start)) s; the step $((SECONDS - step_start)) s"
