#!/usr/bin/env bash
# Packs seo5-cli-windows-x64.zip from the Windows build (scripts/windows_test.sh makes it):
# seo5-cli.exe without its debug information, README-cli.md (the command-line client's
# part of the README) and licences/ (the texts of the libraries linked into the .exe).
#
#   scripts/windows_zip.sh [BUILD_DIR] [OUT.zip]    defaults: build-windows, ./seo5-cli-windows-x64.zip
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
out=$(realpath -m "${2:-seo5-cli-windows-x64.zip}")
exe=$build/seo5-cli.exe
[ -f "$exe" ] || { echo "windows_zip: no $exe: run scripts/windows_test.sh first" >&2; exit 1; }
prefix=$(sed -n 's/^SEO5_MINGW_PREFIX:PATH=//p' "$build/CMakeCache.txt")
[ -d "$prefix/licences" ] || { echo "windows_zip: no licences in '$prefix'" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/seo5-cli/licences"
x86_64-w64-mingw32-strip -o "$stage/seo5-cli/seo5-cli.exe" "$exe"
# The README from its command-line part up to the next part of the same level.
awk '/^## The command-line client/ { on = 1 } on && /^## / && !/^## The command-line client/ { exit }
     on { print }' README.md >"$stage/seo5-cli/README-cli.md"
[ -s "$stage/seo5-cli/README-cli.md" ] || { echo "windows_zip: no CLI part in README.md" >&2; exit 1; }
# The libraries in the .exe: libcurl, PCRE2 and zlib (libsodium, GoogleTest and
# cpp-httplib serve other programs and the tests, not seo5-cli).
for library in curl pcre2 zlib; do
  cp "$prefix/licences/$library.txt" "$stage/seo5-cli/licences/"
done
# The C++ runtime and winpthreads are linked in too: GCC's runtime exception and the
# mingw-w64 runtime's licence.
cp /usr/share/doc/gcc-mingw-w64-x86-64-posix/copyright "$stage/seo5-cli/licences/gcc-mingw-w64.txt" 2>/dev/null ||
  cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/seo5-cli/licences/gcc-mingw-w64.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$stage/seo5-cli/licences/mingw-w64.txt" 2>/dev/null || true
rm -f "$out"
(cd "$stage" && cmake -E tar cf "$out" --format=zip seo5-cli)
echo "$out"
