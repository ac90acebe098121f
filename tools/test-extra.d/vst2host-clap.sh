#!/usr/bin/env bash
# vst2host's CLAP back end on Windows: the MinGW x64 vst2host.exe under Wine loads the Windows
# x64 Veltrana.clap (LoadLibrary, clap_entry, the cdecl interface) and must agree with the
# Linux vst2host on the Linux module: info field by field, renders bit for bit (settings,
# plain values, block sizes, changes inside blocks, another rate), and the CLAP validate
# groups pass (in one process: Windows has no fork). The 32-bit module is not run: Debian's
# Wine here has no 32-bit loader. Skips, successfully, what a machine without MinGW-w64 or
# Wine cannot do.
set -euo pipefail
cd "$(dirname "$(realpath "$0")")/../.."

started=$SECONDS
say() { echo "vst2host-clap: $*"; }
fail() { echo "vst2host-clap: FAILED: $*" >&2; exit 1; }
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))

linux_host=build/host/vst2host
linux_module=build/Veltrana.clap
[ -x "$linux_host" ] && [ -f "$linux_module" ] || fail "the Linux build (build/) is missing: run tools/dev.sh test"
if ! command -v x86_64-w64-mingw32-g++ >/dev/null || ! command -v wine >/dev/null; then
    say "no MinGW-w64 or no Wine: skipped"
    exit 0
fi
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs" --target vst2host VeltranaClap >/dev/null ||
    cmake --build --preset mingw -j 1 --target vst2host VeltranaClap
exe=build-mingw/host/vst2host.exe
win_module=build-mingw/Veltrana.clap

work=$(mktemp -d)
export WINEPREFIX="$PWD/build-mingw/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wineserver() { wineserver -k 2>/dev/null || true; }
trap 'stop_wineserver; rm -rf "$work"' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 300 env -u DISPLAY wineboot --init >/dev/null 2>&1 || fail "wineboot could not make $WINEPREFIX"
fi
towin() { winepath -w "$1" 2>/dev/null; }
run_win() { timeout 300 wine "$exe" "$@"; }

for options in "" "--value Coarse=7 --value GrainSize=45 --value Window=2" "--param Coarse=0.65 --param Bypass=1"; do
    # shellcheck disable=SC2086
    "$linux_host" info "$linux_module" $options --json >"$work/info-linux.json"
    # shellcheck disable=SC2086
    run_win info "$(towin "$win_module")" $options --json | tr -d '\r' >"$work/info-win.json" \
        || fail "vst2host.exe info $options"
    python3 tests/windows/compare_info.py "$work/info-linux.json" "$work/info-win.json" \
        "vst2host-clap: info under Wine ${options:-(start values)}" || fail "info differs"
done

"$linux_host" demo build/Veltrana.so --out "$work/demo" --quiet
input=$work/demo/input.wav
render_case() {
    local name=$1; shift
    "$linux_host" render "$linux_module" "$input" "$work/$name-linux.wav" --quiet "$@"
    run_win render "$(towin "$win_module")" "$(towin "$input")" "$(towin "$work/$name-win.wav")" --quiet "$@" \
        || fail "vst2host.exe render $*"
    echo -n "vst2host-clap: render under Wine $name: "
    python3 tests/windows/compare_audio.py "$work/$name-linux.wav" "$work/$name-win.wav" --max-ulps 0 \
        || fail "render $name differs from the Linux module's"
}
render_case start-values
render_case cluster --param NumVoices=1 --param Coarse=0.8 --param Fine=0.3 --param Feedback=0.8 --param Spread=0.2 --tail 1
render_case plain-values --value Coarse=7 --value GrainSize=45 --value Window=2 --block 100
render_case inside-blocks --block 1000 --at 1500:Coarse=0.9 --at 2750:NumVoices=1 --at 40000:Bypass=1 --at 50000:Bypass=0
render_case at-48k --value Coarse=-5 --rate 48000 --block 1

run_win validate "$(towin "$win_module")" --strictness 5 --seconds 0.5 | tr -d '\r' >"$work/validate.txt" \
    || { sed 's/^/vst2host-clap: /' "$work/validate.txt"; fail "vst2host.exe validate found faults in the Windows module"; }
say "validate under Wine: $(tail -1 "$work/validate.txt")"
stop_wineserver
say "all passed in $((SECONDS - started)) s"
