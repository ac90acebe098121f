#!/usr/bin/env bash
# The whole test suite again under AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer: the `asan` preset builds everything the tests need (benchmarks
# off) in build-asan/, and any report fails the run (-fno-sanitize-recover=all).
set -euo pipefail
cd "$(dirname "$0")/../.."

started=$SECONDS
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs" >/dev/null || cmake --build --preset asan -j 1
echo "asan: built in $((SECONDS - started)) s"
# Stop at the first report, with a stack that names our code; leaks are checked at exit.
export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --preset asan -j "$jobs" --timeout 900
echo "asan: all passed in $((SECONDS - started)) s"
