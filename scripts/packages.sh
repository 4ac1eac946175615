# Debian packages the project needs, and a function that installs the missing ones.
# Sourced by run.sh and test.sh.

MIMORA_BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  libgl-dev libsqlite3-dev libarchive-dev libsimdjson-dev libatspi2.0-dev
  libtomlplusplus-dev libre2-dev libicu-dev
)
MIMORA_RUNTIME_PACKAGES=(
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes
  fonts-material-design-icons-iconfont
  curl
)
# The agent clients' tests also need Node.js and npm; test.sh installs Debian's `nodejs`
# and `npm` only where no npm is present (another Node.js install may provide it).
MIMORA_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-utils xdotool trayer openbox
  dbus-daemon dbus-bin at-spi2-core
  dpkg-dev file
  python3-yaml
  chromium firefox-esr libnss3-tools openssl python3
)

mimora_ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
