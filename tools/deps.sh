# Sourced by run.sh and test.sh: makes sure the Debian packages a step
# needs are installed.  As root it installs what is missing; otherwise it
# prints the one apt-get line to run and stops.
#
#   need_packages PKG...
need_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq || { echo "apt-get update failed" >&2; exit 1; }
        apt-get install -y -qq --no-install-recommends "${missing[@]}" \
            || { echo "apt-get install failed" >&2; exit 1; }
    else
        echo "Some packages are missing. Run this once, then run this command again:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
}

# What building the three programs takes.
BUILD_PACKAGES=(g++ cmake make pkg-config libgtest-dev libsdl2-dev libncurses-dev)
# What the tests take beyond that: the terminal and window end-to-end
# tests, the sanitizers and the fuzzers.
TEST_PACKAGES=(python3 tmux xvfb xauth xdotool imagemagick x11-utils clang libclang-rt-14-dev)
# What building the browser page takes (web/build.sh), and what its test
# in headless Chromium takes beyond that.
WEB_BUILD_PACKAGES=(g++ cmake make python3 emscripten node-acorn)
WEB_TEST_PACKAGES=(chromium)
