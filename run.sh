#!/usr/bin/env bash
# Sets everything up and opens the viewer on the sample dictionary:
# installs missing packages (as root), builds, makes the sample's index
# with kalmidx, then runs kalmor in sample/.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
need_packages "${BUILD_PACKAGES[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"

# Both programs take their files from kalmor\ under the current folder.
cd sample
../build/kalmidx </dev/null
if [ -x ../build/kalmor ]; then
    exec ../build/kalmor
fi
