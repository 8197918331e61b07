# Installs the Debian packages the project needs, when any is missing.
# Sourced by the other scripts.

BRINDLET_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libboost-dev libmariadb-dev libfmt-dev libssl-dev
  mariadb-server mariadb-client
  libgtest-dev libgmock-dev
  python3-pytest python3-pymysql tzdata
  prometheus-cpp-dev python3-prometheus-client chromium chromium-driver python3-selenium
  fonts-wqy-microhei
  clang-format-16 clang-16 libclang-rt-16-dev
  lintian libsystemd-dev
  libcurl4-openssl-dev libxml2-dev openssl
  python3-jsonschema python3-yaml nodejs python3-aiosmtpd
  libyaml-cpp-dev
  libvips-dev
)

brindlet_missing_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  echo "${missing[@]}"
}

# brindlet_install_packages [extra packages...]
brindlet_install_packages() {
  local missing
  missing=$(brindlet_missing_packages "${BRINDLET_PACKAGES[@]}" "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: $missing (run as root, or install them with apt-get)" >&2
    return 1
  fi
  echo "installing: $missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >&2 || return 1
  # shellcheck disable=SC2086
  apt-get install -y -q --no-install-recommends $missing >&2 || return 1
}
