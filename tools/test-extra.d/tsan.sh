#!/usr/bin/env bash
# The parameter storm and the held settings path (tests/rt/stress_test.cpp and
# setter_combining_test.cpp) under ThreadSanitizer: the `tsan` preset builds only their test
# binary and what it links, in build-tsan/, and any race report fails the run.
# VELTRANA_STORM_SECONDS sets the storm's length (3 s here).
set -euo pipefail
cd "$(dirname "$0")/../.."

started=$SECONDS
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target rt_stress_tests >/dev/null ||
    cmake --build --preset tsan -j 1 --target rt_stress_tests
echo "tsan: built in $((SECONDS - started)) s"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1"
VELTRANA_STORM_SECONDS=${VELTRANA_STORM_SECONDS:-3} build-tsan/tests/rt/rt_stress_tests --gtest_brief=1
echo "tsan: passed in $((SECONDS - started)) s"
