#!/usr/bin/env bash
# Installs the cross compiler for Windows x64 (mingw-w64, posix threads) and wine, and
# builds the libraries seo5 links on Windows -- libcurl (Schannel TLS, no OpenSSL), PCRE2
# (8-bit), libsodium, GoogleTest, and the whole cpp-httplib header for the tests -- as
# static libraries from Debian's source packages, into a cache folder outside the
# checkout. A later run with the same compiler and the same recipe finds the folder and
# builds nothing.
#
#   scripts/windows_deps.sh            installs, builds when needed, prints the folder
#   SEO5_MINGW_CACHE=/some/dir         where the cache folders live (/var/cache/seo5-mingw)
#
# The folder it prints is a prefix (include/, lib/) for cmake/mingw-w64-x86_64.cmake.
# Library builds are niced and use two jobs: the machine is shared.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache_root=${SEO5_MINGW_CACHE:-/var/cache/seo5-mingw}
host=x86_64-w64-mingw32
jobs=${SEO5_MINGW_JOBS:-2}

log() { echo "windows_deps: $*" >&2; }

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          libz-mingw-w64-dev wine wine64 googletest dpkg-dev cmake ninja-build make
          autoconf automake libtool)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
}

# apt-get source needs a deb-src entry; it is the binary entry of bookworm with the other
# type, so the sources are those of the same snapshot.
add_source_entry() {
  local list=/etc/apt/sources.list.d/seo5-deb-src.sources
  [ -f "$list" ] && return 0
  log "adding a deb-src entry for bookworm"
  $sudo tee "$list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
}

install_packages

# The cache key: the compiler's and GoogleTest's versions and the recipe's; raise `recipe`
# when a change below makes different libraries. Anything else changing builds into a new
# folder; the old one is left for the caller to clean.
recipe=1
compiler_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
key="r${recipe}-gcc${compiler_version}-gtest${gtest_version}"
key=${key//[^A-Za-z0-9._-]/_}
prefix=$cache_root/$key
if [ -f "$prefix/.complete" ]; then
  log "libraries from the cache: $prefix"
  echo "$prefix"
  exit 0
fi

add_source_entry
mkdir -p "$cache_root"
work=$(mktemp -d "$cache_root/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A run that was cut short left the libraries it finished in the partial folder, each
# with a mark; the next run builds the rest.
stage=$prefix.partial
mkdir -p "$stage"/{include,lib,licences}

toolchain=$here/../cmake/mingw-w64-x86_64.cmake
cmake_cross() {
  nice -n 10 cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$stage" -DBUILD_SHARED_LIBS=OFF "$@"
}
# Builds one library once: its output goes to a log that is shown when it fails.
timed() {
  local name=$1 start=$SECONDS
  shift
  [ -f "$stage/.done-$name" ] && return 0
  # In a subshell of its own with -e: inside "if" or "||" bash would ignore a failure.
  local status=0
  set +e
  (set -e; "$@") >"$work/$name.log" 2>&1
  status=$?
  set -e
  if [ $status -ne 0 ]; then
    tail -40 "$work/$name.log" >&2
    log "building $name failed"
    exit 1
  fi
  touch "$stage/.done-$name"
  log "$name built in $((SECONDS - start)) s"
}

fetch_source() {  # package -> folder of the unpacked source
  local package=$1
  (cd "$work" && apt-get source -qq "$package" >"$work/$package-source.log" 2>&1) ||
    { log "apt-get source $package failed"; exit 1; }
  find "$work" -maxdepth 1 -type d -name "$package-*" | head -1
}

build_curl() {
  local src
  src=$(fetch_source curl)
  cmake_cross -S "$src" -B "$work/curl-build" \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DCURL_ZLIB=ON \
    -DCURL_DISABLE_LDAP=ON -DHTTP_ONLY=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DENABLE_MANUAL=OFF -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none
  nice -n 10 cmake --build "$work/curl-build" -j "$jobs"
  cmake --install "$work/curl-build"
  cp "$src/COPYING" "$stage/licences/curl.txt"
}

build_pcre2() {
  local src
  src=$(fetch_source pcre2)
  cmake_cross -S "$src" -B "$work/pcre2-build" \
    -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
    -DPCRE2_SUPPORT_JIT=ON -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF
  nice -n 10 cmake --build "$work/pcre2-build" -j "$jobs"
  cmake --install "$work/pcre2-build"
  cp "$src/LICENCE" "$stage/licences/pcre2.txt"
}

build_sodium() {
  local src
  src=$(fetch_source libsodium)
  # Only what seo5 calls (signatures and hashes) is needed: the minimal build has them.
  # The source package has no generated configure script: autogen.sh makes it.
  (cd "$src" && ./autogen.sh -s && nice -n 10 ./configure --host=$host --prefix="$stage" --disable-shared \
     --enable-static --enable-minimal --disable-ssp &&
   nice -n 10 make -j "$jobs" && make install)
  cp "$src/LICENSE" "$stage/licences/libsodium.txt"
}

build_gtest() {
  cmake_cross -S /usr/src/googletest -B "$work/gtest-build" -DBUILD_GMOCK=ON
  nice -n 10 cmake --build "$work/gtest-build" -j "$jobs"
  cmake --install "$work/gtest-build"
  cp /usr/share/doc/googletest/copyright "$stage/licences/googletest.txt"
}

# Debian's httplib.h is the split header whose code is in a Linux library; the source
# package carries the whole header, which the tests' loopback servers need on Windows.
fetch_httplib() {
  local src
  src=$(fetch_source cpp-httplib)
  cp "$src/httplib.h" "$stage/include/httplib.h"
  cp "$src/LICENSE" "$stage/licences/cpp-httplib.txt"
}

start=$SECONDS
timed cpp-httplib fetch_httplib
timed pcre2 build_pcre2
timed googletest build_gtest
timed libcurl build_curl
timed libsodium build_sodium
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/licences/zlib.txt" 2>/dev/null || true
touch "$stage/.complete"
rm -rf "$prefix"
mv "$stage" "$prefix"
log "libraries built in $((SECONDS - start)) s: $prefix"
echo "$prefix"
