#!/usr/bin/env bash
# A build that fetches its upgrades from another machine must not trust the sandbox's
# update key, whose secret key is in this repository: configuring one is an error that
# says how to pass the publisher's key. Builds for this machine (the sandbox, the tests)
# keep the sandbox's key.
# Needs SEO5_SOURCE_DIR (set by ctest) and cmake.
set -euo pipefail
: "${SEO5_SOURCE_DIR:?the top folder of the repository}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The real configure stops at the check, before any dependency is looked for.
code=0
cmake -S "$SEO5_SOURCE_DIR" -B "$work/build" -DSEO5_UPDATE_HOST=update.example.com \
  -DSEO5_ENABLE_GUI=OFF -DSEO5_BUILD_TESTS=OFF >"$work/out" 2>&1 || code=$?
[ "$code" -ne 0 ] || fail "a build for update.example.com with the sandbox's key configured"
grep -q "SEO5_UPDATE_PUBLIC_KEY" "$work/out" && grep -q "Pass the publisher" "$work/out" ||
  fail "the refusal does not say how to pass the key: $(cat "$work/out")"
[ ! -f "$work/build/build.ninja" ] && [ ! -f "$work/build/Makefile" ] ||
  fail "build files were written"

# Which hosts count as this machine, and the refusal's other half (a key of one's own is
# always taken), through the same check the configure runs.
sandbox_key=$(grep '^RW' "$SEO5_SOURCE_DIR/sandbox/keys/update.pub")
cat >"$work/check.cmake" <<CMAKE
include("$SEO5_SOURCE_DIR/cmake/update_key.cmake")
seo5_check_update_key("\${HOST}" "\${KEY}" "$sandbox_key")
CMAKE
while read -r host key expected; do
  [ "$key" = sandbox ] && key=$sandbox_key
  code=0
  cmake -DHOST="$host" -DKEY="$key" -P "$work/check.cmake" >"$work/out" 2>&1 || code=$?
  case $expected in
    refused) [ "$code" -ne 0 ] || fail "$host with $key was taken" ;;
    taken) [ "$code" -eq 0 ] || fail "$host with $key was refused: $(cat "$work/out")" ;;
  esac
done <<'CASES'
127.0.0.1:18093 sandbox taken
127.1.2.3 sandbox taken
localhost:8080 sandbox taken
[::1]:18093 sandbox taken
update.localhost sandbox taken
update.example.com sandbox refused
update.example.com:80 sandbox refused
10.0.0.1:18093 sandbox refused
127.0.0.1.example.com sandbox refused
[2001:db8::1]:80 sandbox refused
localhost.example.com sandbox refused
update.example.com RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3 taken
CASES
echo "update_key_test: ok"
