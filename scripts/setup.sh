# Installs the Debian packages that building and testing need, when any is missing.
# Sourced by ./run and ./test.
seo5_packages=(
  build-essential cmake ninja-build pkg-config ccache
  libcurl4-openssl-dev libpcre2-dev libsqlite3-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libsodium-dev minisign
  clang libclang-rt-14-dev python3 curl strace
  libgtk-3-dev libwebkit2gtk-4.1-dev librsvg2-common
  xvfb xauth xdotool x11-utils imagemagick fonts-arphic-uming fonts-arphic-ukai
  fonts-wqy-microhei
)

seo5_install_packages() {
  local missing=()
  for p in "${seo5_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}
