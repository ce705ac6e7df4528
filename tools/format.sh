#!/usr/bin/env bash
# Formats every tracked C++ source with the project's .clang-format.
# Generated tables (*.inc, build/generated) keep their generator's form.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | xargs clang-format -i
