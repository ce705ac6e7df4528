#!/usr/bin/env bash
# tools/deps.sh under fake system commands: who installs the packages
# (apt-get as root, through sudo for a user it lets in, or the one line
# to run), and
# who builds (root gives the clone back to its owner and runs again as
# that user).
#
#     deps_test.sh DEPS_SH WORK_DIR
set -u
DEPS=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
WORK=$2
# A folder of this run's own: two runs at once never share one.
mkdir -p "$(dirname "$WORK")"
WORK=$(mktemp -d "$WORK.XXXXXX") || exit 1
WORK=$(cd "$WORK" && pwd)

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Only these real commands are on the PATH, so that a real sudo, apt-get
# or runuser is never found.
mkdir -p "$WORK/real"
for tool in bash sh env grep cut find dirname basename cat mkdir rm; do
    path=$(command -v "$tool") && ln -sf "$path" "$WORK/real/$tool"
done

# fake NAME BODY: a command that appends its name and arguments to the
# log, then runs BODY.
fake() {
    printf '#!%s\necho "%s $*" >>"$LOG"\n%s\n' "$(command -v bash)" "$1" "${2:-}" >"$WORK/fake/$1"
    chmod +x "$WORK/fake/$1"
}

# run CASE UID SUDO OWNER OWNER_NAME SNIPPET: runs SNIPPET after sourcing
# deps.sh in a fresh clone folder, as if by user UID, with sudo that lets
# the user in (yes), sudo that would ask for a password and then refuse
# (refuses: it fails under -n) or no sudo (no), the clone owned by OWNER
# (known by OWNER_NAME, or nameless).
# Leaves the log in $WORK/CASE/log, the output in out and err, the
# status in $status.
run() {
    local case=$1 uid=$2 sudo=$3 owner=$4 name=$5 snippet=$6
    rm -rf "$WORK/fake"
    mkdir -p "$WORK/fake" "$WORK/$case/clone/build"
    : >"$WORK/$case/clone/build/file"
    : >"$WORK/$case/log"
    fake id "echo $uid"
    fake stat "case \"\$2\" in %u) echo $owner;; *) echo 4343;; esac"
    fake getent "[ -n '$name' ] && echo '$name:x:$owner:4343::/home/$name:/bin/sh'"
    # Two packages, "here" installed and "gone" not.
    fake dpkg-query 'case "$*" in *here*) echo "install ok installed";; esac'
    fake apt-get
    fake chown
    fake runuser
    fake setpriv
    [ "$sudo" = yes ] && fake sudo '[ "$1" = -n ] && shift; "$@"'
    [ "$sudo" = refuses ] && fake sudo '[ "$1" = -n ] && { echo "sudo: a password is required" >&2; exit 1; }
echo "user is not in the sudoers file" >&2; exit 1'
    (cd "$WORK/$case/clone" &&
        LOG="$WORK/$case/log" PATH="$WORK/fake:$WORK/real" \
        bash -c ". '$DEPS'; $snippet; echo returned" >"$WORK/$case/out" 2>"$WORK/$case/err")
    status=$?
}

log_has() { grep -qF -- "$2" "$WORK/$1/log" || fail "$1: the log lacks '$2'"; }
log_lacks() { ! grep -qF -- "$2" "$WORK/$1/log" || fail "$1: the log has '$2'"; }
out_has() { grep -qF -- "$3" "$WORK/$1/$2" || fail "$1: $2 lacks '$3'"; }

# ---------------------------------------------------------- packages
run root 0 no 0 "" "need_packages here gone"
[ $status -eq 0 ] || fail "root: status $status"
log_has root "apt-get install -y -qq --no-install-recommends gone"
log_lacks root "sudo"
log_lacks root "install -y -qq --no-install-recommends here"

run user-with-sudo 1000 yes 1000 alice "need_packages here gone"
[ $status -eq 0 ] || fail "user-with-sudo: status $status"
log_has user-with-sudo "sudo -n env DEBIAN_FRONTEND=noninteractive apt-get update -qq"
log_has user-with-sudo "sudo -n env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends gone"

# No sudo, or one that will not let the user in: the line to run as root,
# and nothing asked or tried beyond sudo's own question without a prompt.
for c in user-without-sudo:no user-refused-by-sudo:refuses; do
    name=${c%%:*}
    run "$name" 1000 "${c#*:}" 1000 alice "need_packages here gone"
    [ $status -eq 1 ] || fail "$name: status $status, not 1"
    out_has "$name" err "  apt-get update && apt-get install -y --no-install-recommends gone"
    log_lacks "$name" "apt-get"
    grep -v '^sudo -n true$' "$WORK/$name/log" | grep -q '^sudo' && fail "$name: sudo asked beyond -n true"
    grep -q returned "$WORK/$name/out" && fail "$name: went on after the missing packages"
done
log_has user-refused-by-sudo "sudo -n true"

run nothing-missing 1000 no 1000 alice "need_packages here"
[ $status -eq 0 ] || fail "nothing-missing: status $status"
log_lacks nothing-missing "apt-get"
out_has nothing-missing out returned

# ------------------------------------------------------------ builder
run root-in-users-clone 0 no 1000 alice "build_as_clone_owner sub/run.sh -x"
grep -q "^chown -h 1000 .*$WORK/root-in-users-clone/clone/build/file" "$WORK/root-in-users-clone/log" ||
    fail "root-in-users-clone: root's files were not given back"
log_has root-in-users-clone "runuser -u alice -- bash $WORK/root-in-users-clone/clone/run.sh -x"
grep -q returned "$WORK/root-in-users-clone/out" && fail "root-in-users-clone: did not hand over"

run owner-without-name 0 no 1000 "" "build_as_clone_owner run.sh"
log_has owner-without-name "setpriv --reuid=1000 --regid=4343 --clear-groups -- bash $WORK/owner-without-name/clone/run.sh"
log_lacks owner-without-name "runuser"

for c in "user 1000 1000" "root-in-roots-clone 0 0"; do
    set -- $c
    run "$1" "$2" no "$3" alice "build_as_clone_owner run.sh"
    out_has "$1" out returned
    log_lacks "$1" "chown"
    log_lacks "$1" "runuser"
done

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
rm -rf "$WORK"
echo "all checks passed"
