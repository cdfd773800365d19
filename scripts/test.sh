#!/usr/bin/env bash
# Sets up, builds and runs every test. The window tests need a display: they run
# under Xvfb, one test per process, each with its own private HOME.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
xvfb-run -a -s "-screen 0 1400x900x24" ctest --output-on-failure -j"$(nproc)" --timeout 180
