#!/usr/bin/env bash
# The parameter storm and the held settings path (tests/rt/stress_test.cpp and
# setter_combining_test.cpp), and the LV2 back end's worker (its rings and its thread,
# tests/host/lv2_worker_test.cpp) under ThreadSanitizer: the `tsan` preset builds only their
# test binaries and what they link, in build-tsan/, and any race report fails the run.
# VELTRANA_STORM_SECONDS sets the storm's length (3 s here).
set -euo pipefail
cd "$(dirname "$0")/../.."

started=$SECONDS
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake --preset tsan >/dev/null
targets=(rt_stress_tests)
worker_tests=0  # a build without liblilv has no LV2 back end
if grep -q '^host_lv2_worker_test:' <(cmake --build --preset tsan --target help 2>/dev/null | sed 's/ .*//'); then
    targets+=(host_lv2_worker_test)
    worker_tests=1
fi
cmake --build --preset tsan -j "$jobs" --target "${targets[@]}" >/dev/null ||
    cmake --build --preset tsan -j 1 --target "${targets[@]}"
echo "tsan: built in $((SECONDS - started)) s"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1"
VELTRANA_STORM_SECONDS=${VELTRANA_STORM_SECONDS:-3} build-tsan/tests/rt/rt_stress_tests --gtest_brief=1
if [ "$worker_tests" = 1 ]; then
    build-tsan/tests/host/host_lv2_worker_test --gtest_brief=1 --gtest_filter='Lv2Worker.*:Lv2MessageRing.*'
fi
echo "tsan: passed in $((SECONDS - started)) s"
