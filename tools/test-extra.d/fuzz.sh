#!/usr/bin/env bash
# Builds the dispatcher fuzzer (the `fuzz` preset: clang++ with libFuzzer, ASan and UBSan)
# and runs it from the committed corpus for VELTRANA_FUZZ_SECONDS (default 60). New inputs go
# to a scratch folder, so fuzz/corpus/ stays as committed; a finding is kept in
# build-fuzz/findings/ and fails the run. Skips, successfully, without clang++ or libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${VELTRANA_FUZZ_SECONDS:-60}
say() { echo "fuzz: $*"; }
if ! command -v clang++ >/dev/null; then
    say "skipped: clang++ is not installed (tools/packages.txt lists it)"
    exit 0
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then
    say "skipped: clang++ has no libFuzzer runtime (tools/packages.txt lists it)"
    exit 0
fi

started=$SECONDS
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" >/dev/null || cmake --build --preset fuzz -j 1
say "built in $((SECONDS - started)) s"

findings=build-fuzz/findings
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$findings"
log=$scratch/fuzz.log
status=0
build-fuzz/fuzz/dispatcher_fuzzer "$scratch" fuzz/corpus -max_total_time="$seconds" -max_len=2048 \
    -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$log" | sed 's/^/fuzz: /'
if [ "$status" -ne 0 ]; then
    grep -v -E '^#[0-9]+' "$log" | tail -40 >&2
    say "FAILED: a finding is in $findings/ (replay: build-fuzz/fuzz/dispatcher_fuzzer FILE)" >&2
    exit 1
fi
say "no finding in $seconds s ($((SECONDS - started)) s in all)"
