#!/usr/bin/env bash
# Sets everything up and opens the viewer on the sample dictionary:
# installs missing packages (through sudo when not root), builds as the
# owner of the clone, then runs kalmor in build/sample/, where the build
# has put the sample's text and the index kalmidx made of it.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}"
build_as_clone_owner "$0" "$@"

# Only the programs and the sample's index: the tests are test.sh's.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target kalmor kalmidx kalmprep sample_index

# Both programs take their files from kalmor/ under the current folder.
cd build/sample
exec ../kalmor
