# Shared by scripts/run, scripts/test and scripts/bench: packages and paths.
set -euo pipefail

BRINDO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Everything the build, the program and the tests need on Debian 12.
BRINDO_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-private-dev libsqlite3-dev libsqlitecpp-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libsystemd-dev libfontconfig-dev libx11-dev libxi-dev libxss-dev
    libxcb1-dev libxcb-damage0-dev libxcb-xinput-dev libxcb-screensaver0-dev libxcb-keysyms1-dev libxkbcommon-dev
    xvfb xauth xdotool openbox wmctrl x11-utils x11-xserver-utils xcompmgr imagemagick trayer xterm xinput
    i3lock ibus ibus-m17n dbus-x11 icewm fluxbox
    fonts-dejavu-core sqlite3 python3
)

# What scripts/fuzz needs besides: clang and its libFuzzer runtime.
BRINDO_FUZZ_PACKAGES=(
    clang libclang-rt-14-dev
)

# Installs whatever of the given packages is missing; apt-get runs through sudo
# unless we are root.
brindo_install_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}" >&2
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

brindo_jobs() {
    nproc 2>/dev/null || echo 2
}
