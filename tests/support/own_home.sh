# Sourced by the end-to-end test scripts (sh).
#
#   own_home DIR   points HOME and the XDG folders at folders under DIR
#                  (made here), so that whatever the programs a test
#                  starts keep of their own accord (settings, caches,
#                  crash reports, dconf's socket, temporary files) stays
#                  in the test's folder instead of the user's home or the
#                  temporary folder
own_home() {
    mkdir -p "$1/home" "$1/config" "$1/cache" "$1/data" "$1/state" "$1/runtime" "$1/tmp" || return 1
    # The runtime folder must be the user's alone, or programs refuse it.
    chmod 700 "$1/runtime" || return 1
    HOME=$1/home
    XDG_CONFIG_HOME=$1/config
    XDG_CACHE_HOME=$1/cache
    XDG_DATA_HOME=$1/data
    XDG_STATE_HOME=$1/state
    XDG_RUNTIME_DIR=$1/runtime
    TMPDIR=$1/tmp
    export HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_RUNTIME_DIR TMPDIR
}
