#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds (default 600), two at a time, starting
# from the seeds in fuzz/corpus. A crash stops that target and leaves its input in
# build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
bash scripts/install-deps.sh
command -v clang++ >/dev/null || { sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo); "${sudo_cmd[@]}" apt-get install -y -qq clang; }

# Undefined behaviour stops the run (halt_on_error) unless sanitizers/ubsan.supp names
# it as the framework's own.
flags="-fsanitize=fuzzer-no-link,address,undefined -g -O1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/sanitizers/ubsan.supp"
export ASAN_OPTIONS="detect_leaks=0"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DTAVIKHUB_BUILD_FUZZERS=ON -DTAVIKHUB_BUILD_TESTS=OFF -DTAVIKHUB_BUILD_DEMO_PLUGIN=OFF >/dev/null
targets=(replies local-files zip-extraction)
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/tavikhub-fuzz-}"

mkdir -p build-fuzz/findings
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t"
    (
        status=0
        ./build-fuzz/fuzz/tavikhub-fuzz-$t "build-fuzz/corpus/$t" "fuzz/corpus/$t" \
            -max_total_time="$seconds" -runs=10000000 -rss_limit_mb=4096 -timeout=30 -print_final_stats=1 \
            -artifact_prefix="build-fuzz/findings/$t-" >"build-fuzz/$t.log" 2>&1 || status=$?
        echo "$t: exit $status, $(grep -E '^stat::number_of_executed_units' "build-fuzz/$t.log" | awk '{print $2}') runs, $(ls build-fuzz/findings | grep -c "^$t-" || true) findings"
    ) &
    # Two at a time on a two-core machine.
    if [ "$(jobs -rp | wc -l)" -ge 2 ]; then wait -n || true; fi
done
wait || true
