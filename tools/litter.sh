# Sourced by test.sh: what the tests leave behind in the user's home and
# in the temporary folder.
#
#   litter_snapshot FILE   writes down what is there now
#   litter_check FILE      lists what is there now that FILE does not,
#                          and fails when there is any
#
# Everything a test makes belongs in its own folder under the build
# folder, so anything new in either place is the defect of a test (or of
# a program a test starts without a home of its own). The clone is left
# out (it may well live in either place), and so are other users' files.
# The depths reach what programs make there of their own accord:
# ~/.cache/NAME, ~/.config/NAME/FOLDER, tmux-UID/SOCKET in the temporary
# folder.

# The current folder is the clone (test.sh changes to it).
litter_list() {
    local uid d
    uid=$(id -u)
    for d in "$HOME" "${TMPDIR:-/tmp}"; do
        [ -d "$d" ] || continue
        find "$d" -maxdepth "$([ "$d" = "$HOME" ] && echo 3 || echo 2)" \
            \( -path "$(pwd)" -o -path "$(pwd -P)" \) -prune -o -user "$uid" -print 2>/dev/null || true
    done | LC_ALL=C sort -u
}

litter_snapshot() {
    litter_list >"$1"
}

# A file that some program has open for a moment (a compiler's temporary
# file) is no litter: what is new counts only when it is still there a
# little later.
litter_check() {
    local new
    new=$(litter_list | LC_ALL=C comm -13 "$1" -)
    [ -z "$new" ] && return 0
    sleep 2
    new=$(litter_list | LC_ALL=C comm -13 "$1" - | LC_ALL=C comm -12 - <(printf '%s\n' "$new"))
    [ -z "$new" ] && return 0
    echo "The tests left these in the home folder or the temporary folder:" >&2
    sed 's/^/  /' <<<"$new" >&2
    return 1
}
