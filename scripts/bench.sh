#!/usr/bin/env bash
# Builds the hub and runs the benchmarks; each prints its ratio against a standard tool
# (curl, unzip + cp) or a baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target tavikhub-bench-download tavikhub-bench-install tavikhub-bench-idle tavikhub-bench-scale
./build/bench/tavikhub-bench-download
./build/bench/tavikhub-bench-install
xvfb-run -a ./build/bench/tavikhub-bench-idle 30
xvfb-run -a -s "-screen 0 1400x900x24" ./build/bench/tavikhub-bench-scale 5
