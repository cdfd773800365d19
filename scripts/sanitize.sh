#!/usr/bin/env bash
# Builds the whole test suite with a sanitizer and runs it:
#   bash scripts/sanitize.sh address   # AddressSanitizer and UndefinedBehaviorSanitizer
#   bash scripts/sanitize.sh thread    # ThreadSanitizer
#   add --core to run only the core's tests (no display, a smaller build)
# Reports stop the test that made them. Suppressions of reports from inside the
# framework live in sanitizers/, each with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-address}
core_only=false
[ "${2:-}" = "--core" ] && core_only=true
bash scripts/install-deps.sh

case "$mode" in
    address) flags="-fsanitize=address,undefined -fno-omit-frame-pointer" ;;
    thread) flags="-fsanitize=thread" ;;
    *) echo "usage: $0 address|thread" >&2; exit 2 ;;
esac

# Set before building too: the build runs the test programs to list their tests.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:suppressions=$PWD/sanitizers/asan.supp"
export LSAN_OPTIONS="suppressions=$PWD/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/sanitizers/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/sanitizers/tsan.supp"

build="build-$mode"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DTAVIKHUB_BUILD_DEMO_PLUGIN=OFF >/dev/null
targets=(tavikhub_core_tests tavikhub)
$core_only || targets+=(tavikhub_gui_tests)
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"


cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 600 -L core
$core_only && exit 0
xvfb-run -a -s "-screen 0 1400x900x24" ctest --output-on-failure -j"$(nproc)" --timeout 600 -L gui
