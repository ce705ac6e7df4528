#!/usr/bin/env bash
# Formats every tracked C++ source with the project's .clang-format.
# Generated tables (*.inc, build/generated) keep their generator's form:
# only tracked *.cpp and *.h files are formatted.
#
#     format.sh           format the tree in place
#     format.sh --check   change nothing; fail naming every place that
#                         differs (a test runs this)
#
# Each clang-format release lays code out a little differently, so the
# tree follows one: FORMAT_VERSION, Debian 12's.  CLANG_FORMAT names
# another binary (clang-format-14, say) when the default one is of
# another release.  With no git checkout or no such clang-format the
# script says so and exits 77, which the test reports as skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
FORMAT_VERSION=14
tool=${CLANG_FORMAT:-clang-format}

cannot() {
    echo "format.sh: $*" >&2
    exit 77
}
command -v "$tool" >/dev/null 2>&1 || cannot "$tool not found (Debian: apt-get install clang-format)"
version=$("$tool" --version | sed -n 's/.*version \([0-9][0-9]*\)\..*/\1/p')
[ "$version" = "$FORMAT_VERSION" ] ||
    cannot "$tool is release ${version:-unknown}; the tree follows release $FORMAT_VERSION (set CLANG_FORMAT)"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || cannot "not a git checkout: no list of tracked sources"

if [ "${1:-}" = --check ]; then
    git ls-files -z '*.cpp' '*.h' | xargs -0 -r "$tool" --dry-run -Werror
else
    git ls-files -z '*.cpp' '*.h' | xargs -0 -r "$tool" -i
fi
