#!/usr/bin/env bash
# The Windows build and its tests under Wine: cross-builds the mingw preset, checks that
# Veltrana.dll and vst2host.exe export and import what a bare Windows allows, then runs the
# Windows host under Wine against the Linux build (which tools/dev.sh test has just built in
# build/) and compares identity, texts, parameters and rendered audio. Runs headless; the
# editor tests need xvfb-run. Skips, successfully, on a machine without MinGW-w64 or Wine.
set -euo pipefail
cd "$(dirname "$0")/../.."

started=$SECONDS
say() { echo "windows: $*"; }
fail() { echo "windows: FAILED: $*" >&2; exit 1; }

for tool in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-objdump wine python3; do
    if ! command -v "$tool" >/dev/null; then
        say "skipped: $tool is not installed (tools/packages.txt lists what brings it)"
        exit 0
    fi
done

# --- build --------------------------------------------------------------------------------
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$(nproc)" >/dev/null || cmake --build --preset mingw -j 1
win=build-mingw
dll=$win/Veltrana.dll
exe=$win/host/vst2host.exe
python3 tests/windows/check_pe_module.py x86_64-w64-mingw32-objdump "$dll" VSTPluginMain main
[ -f "$exe" ] && python3 tests/windows/check_pe_module.py x86_64-w64-mingw32-objdump "$exe"
if command -v i686-w64-mingw32-g++ >/dev/null; then
    cmake --preset mingw-i686 >/dev/null
    cmake --build --preset mingw-i686 -j "$(nproc)" >/dev/null || cmake --build --preset mingw-i686 -j 1
    python3 tests/windows/check_pe_module.py i686-w64-mingw32-objdump build-mingw-i686/Veltrana.dll VSTPluginMain main
fi
say "built in $((SECONDS - started)) s"

if [ ! -f "$exe" ]; then
    say "no vst2host.exe in this tree yet: Wine tests skipped"
    exit 0
fi

# --- Wine ---------------------------------------------------------------------------------
# A prefix of our own inside the build tree, made once; no Mono or Gecko installers, no
# debug chatter, no X display needed for the console commands.
export WINEPREFIX="$PWD/$win/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 300 wineboot --init >/dev/null 2>&1 || fail "wineboot could not make $WINEPREFIX"
fi
stop_wineserver() { wineserver -k 2>/dev/null || true; }
trap stop_wineserver EXIT
towin() { winepath -w "$1" 2>/dev/null; }
run_win() { timeout 300 wine "$exe" "$@"; }

linux_host=build/host/vst2host
linux_plugin=build/Veltrana.so
[ -x "$linux_host" ] && [ -f "$linux_plugin" ] || fail "the Linux build (build/) is missing: run tools/dev.sh test"
work=$(mktemp -d)
trap 'stop_wineserver; rm -rf "$work"' EXIT

# Identity, texts and parameters, also after a program change and parameter settings.
for options in "" "--program 5" "--param Coarse=0.65 --param Window=0.111111112 --param DryWet=0.3"; do
    # shellcheck disable=SC2086
    "$linux_host" info "$linux_plugin" $options --json >"$work/info-linux.json"
    # shellcheck disable=SC2086
    run_win info "$(towin "$dll")" $options --json >"$work/info-win.json" || fail "vst2host.exe info $options"
    python3 - "$work/info-linux.json" "$work/info-win.json" "$options" <<'PY' || fail "info differs"
import json, sys
linux, win = (json.load(open(p)) for p in sys.argv[1:3])
for record in (linux, win):
    record.pop("path", None)
diff = [k for k in sorted(set(linux) | set(win)) if linux.get(k) != win.get(k)]
for key in diff:
    print(f"  {key}: Linux {linux.get(key)!r}, Windows {win.get(key)!r}")
print(f"windows: info {sys.argv[3] or '(start values)'}: {len(linux)} fields, {len(diff)} differ")
sys.exit(1 if diff else 0)
PY
done

# Audio: one input from the Linux host's demo, rendered by both builds through both
# process calls, compared sample for sample.
"$linux_host" demo "$linux_plugin" --out "$work/demo" --quiet
input=$work/demo/input.wav
render_case() {
    local name=$1; shift
    "$linux_host" render "$linux_plugin" "$input" "$work/$name-linux.wav" --quiet "$@"
    run_win render "$(towin "$dll")" "$(towin "$input")" "$(towin "$work/$name-win.wav")" --quiet "$@" \
        || fail "vst2host.exe render $*"
    echo -n "windows: render $name: "
    python3 tests/windows/compare_audio.py "$work/$name-linux.wav" "$work/$name-win.wav" --max-ulps 0 \
        || fail "render $name differs from the Linux build"
}
render_case start-values
render_case program-3 --program 3
render_case cluster --param NumVoices=1 --param Coarse=0.8 --param Fine=0.3 --param Feedback=0.8 --param Spread=0.2 --tail 1
render_case cos2-accumulate --param Window=0.111111112 --param GrainSize=0.9 --param Coarse=0.2 --accumulate --block 100

say "all passed in $((SECONDS - started)) s"
