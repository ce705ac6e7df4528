# Sourced by run.sh and test.sh: the Debian packages a step needs, and
# who builds.
#
#   need_packages PKG...
#       Installs the packages that are missing: with apt-get as root, or
#       through sudo as another user whom sudo lets in without asking
#       (`sudo -n true`); else prints the one line to run as root and
#       stops, before anything asks for a password.
#   want_packages PKG...
#       As need_packages, but when they cannot be installed it says so
#       and goes on: what needs them is then left out (its test skips).
#   build_as_clone_owner SCRIPT ARGS...
#       Run as root in a clone that another user owns (`sudo bash run.sh`),
#       gives back to that user whatever of the clone root owns (an old
#       build/, say) and runs SCRIPT again as that user, so that no file of
#       the clone ends up root's; returns at once in every other case.
#       The current folder is the clone (both scripts change to theirs).

need_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local as=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1 || ! sudo -n true 2>/dev/null; then
            echo "Some packages are missing. Run this once as root (su -, or sudo -i), then run this command again:" >&2
            echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
            exit 1
        fi
        as=(sudo -n)
    fi
    echo "Installing: ${missing[*]}"
    "${as[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq \
        || { echo "apt-get update failed" >&2; exit 1; }
    "${as[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" \
        || { echo "apt-get install failed" >&2; exit 1; }
}

want_packages() {
    (need_packages "$@") || echo "Could not install $*: what needs them is left out." >&2
}

build_as_clone_owner() {
    [ "$(id -u)" -eq 0 ] || return 0
    local clone owner script
    clone=$(pwd)
    script="$clone/$(basename "$1")"
    shift
    owner=$(stat -c %u "$clone")
    [ "$owner" -ne 0 ] || return 0
    find "$clone" -xdev ! -user "$owner" -exec chown -h "$owner" {} +
    local name
    name=$(getent passwd "$owner" | cut -d: -f1)
    echo "Building as the owner of $clone (${name:-uid $owner}), not as root."
    if [ -n "$name" ] && command -v runuser >/dev/null 2>&1; then
        exec runuser -u "$name" -- bash "$script" "$@"
    fi
    exec setpriv --reuid="$owner" --regid="$(stat -c %g "$clone")" --clear-groups -- bash "$script" "$@"
}

# What building the three programs takes.
BUILD_PACKAGES=(g++ cmake make pkg-config libgtest-dev libsdl2-dev libncurses-dev)
# What the tests take beyond that: the terminal and window end-to-end
# tests, the sanitizers and the fuzzers (clang and its runtime), the
# format check.  Names without a release number, so that the list holds
# on the next Debian too.
TEST_PACKAGES=(python3 tmux xvfb xauth xdotool imagemagick x11-utils clang libclang-rt-dev clang-format)
# What building the browser page takes (web/build.sh), and what its test
# in headless Chromium takes beyond that.
WEB_BUILD_PACKAGES=(g++ cmake make python3 emscripten node-acorn)
WEB_TEST_PACKAGES=(chromium)
# What building the DOS programs takes (dos/build.sh: g++ -m16 needs the
# 32-bit headers), and what their test in DOSBox takes beyond that.
DOS_BUILD_PACKAGES=(g++ g++-multilib binutils cmake make python3)
DOS_TEST_PACKAGES=(dosbox xvfb xauth xdotool imagemagick)
