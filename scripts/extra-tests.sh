#!/usr/bin/env bash
# Run by scripts/setup.sh test before the normal test run (which has just built build/):
#  1. the whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer (every
#     report fatal, libstdc++ assertions on) in build-asan/;
#  2. the threaded tests and the cheap unit tests of the library's api and data layers built with
#     ThreadSanitizer (every report fatal) in build-tsan/: only the targets they need are built,
#     so the step takes about a minute, most of it the threaded C host's real print pauses;
#  3. the end-to-end tests and the C interface tests of build/ under valgrind memcheck, where any
#     error or leak fails;
#  4. the Windows builds (build-win64/, build-win32/) and their tests under Wine.
# Usage: scripts/extra-tests.sh [sanitizer build dir] [normal build dir] [thread sanitizer build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
asan_dir="${1:-build-asan}"
build_dir="${2:-build}"
tsan_dir="${3:-build-tsan}"

echo "== sanitizer build ($asan_dir)"
cmake -S . -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINVOICEPRINT_WERROR=ON \
      -DINVOICEPRINT_SANITIZE=ON >/dev/null
cmake --build "$asan_dir" -j "$jobs"
# The end-to-end tests dlopen the instrumented library from an instrumented test program, so
# both share the one runtime the program loaded.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:detect_invalid_pointer_pairs=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$asan_dir" -j "$jobs" --output-on-failure
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== thread sanitizer build ($tsan_dir)"
cmake -S . -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINVOICEPRINT_WERROR=ON \
      -DINVOICEPRINT_TSAN=ON >/dev/null
cmake --build "$tsan_dir" -j "$jobs" --target c_threads_test test_api test_data
# halt_on_error: the first race, lock-order inversion or misused lock ends the test with a failure.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$tsan_dir" -j "$jobs" --output-on-failure \
      -R '^(CInterface\.ManyThreadsAtOnce$|(ThreadsTest|HostBoundary|CreateOperationsTest|DateTextTest|FieldConversionsTest|PackDateTime|PrintDataTest|RecordPackingTest)\.)'
unset TSAN_OPTIONS

echo "== valgrind memcheck ($build_dir/tests/test_e2e)"
if [ -x "$build_dir/tests/test_e2e" ]; then
    valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect,possible \
             --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes \
             "$build_dir/tests/test_e2e" --gtest_brief=1
else
    echo "no end-to-end tests built"
fi

echo "== valgrind memcheck ($build_dir/tests/c_interface_test)"
if [ -x "$build_dir/tests/c_interface_test" ]; then
    valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect,possible \
             --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes \
             "$build_dir/tests/c_interface_test" "$build_dir/tools/invoice-print" "$build_dir/libinvoiceprint.so.1" \
             "$PWD" "$build_dir/tests/c_interface_fallback"
else
    echo "no C interface test built"
fi
if [ -x "$build_dir/tests/c_job_results_test" ]; then
    valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect,possible \
             --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes \
             "$build_dir/tests/c_job_results_test"
fi

echo "== valgrind memcheck ($build_dir/tests/c_rules_test)"
if [ -x "$build_dir/tests/c_rules_test" ]; then
    valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect,possible \
             --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes \
             "$build_dir/tests/c_rules_test" "$PWD"
else
    echo "no C rules test built"
fi

echo "== Windows builds and their tests under Wine"
scripts/windows.sh test
