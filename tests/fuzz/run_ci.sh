#!/usr/bin/env bash
# A short fuzzing pass for CI: builds the fuzz targets in build-fuzz and
# runs each on its seed corpus for SECONDS (default 20), one process a
# target, all at once.  Fails when any target finds a crash, a leak, a
# hang or a failed check, or runs no input at all.
set -euo pipefail
cd "$(dirname "$0")/../.."
WORKERS=1 exec bench/fuzz/run.sh "${1:-20}"
