#!/usr/bin/env bash
# Sets up, builds and runs every test. Each test runs in a process of its own with a
# private HOME. The core's tests need no display; the window's tests run under Xvfb.
# Last, the core's tests run again under AddressSanitizer and UndefinedBehaviorSanitizer:
# they hold every parser of outside input, the downloads and the unpacking.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
(
    cd build
    ctest --output-on-failure -j"$(nproc)" --timeout 180 -L core
    xvfb-run -a -s "-screen 0 1400x900x24" ctest --output-on-failure -j"$(nproc)" --timeout 180 -L gui
)
bash scripts/sanitize.sh address --core
