#!/usr/bin/env bash
# The Windows builds and their tests under Wine: cross-builds the mingw and mingw-i686
# presets, checks that Veltrana.dll and vst2host.exe export and import what a bare Windows
# allows, then runs each build's host and DLL (x64, and x86 where Wine has its 32-bit loader,
# wine32:i386) under Wine against the Linux build (which tools/dev.sh test has just built in
# build/) and compares identity, texts, parameters and rendered audio; then, under Xvfb, the
# editor: a probe of the Win32 window's life cycle, and vst2host.exe snapshot with gestures
# against the Linux snapshot, pixel for pixel, and the automation the host received, also at
# 2x: told by the monitor's DPI (VST 2) and named by the host (VST 3, CLAP).
# Skips, successfully, on a machine without MinGW-w64 or Wine.
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/../.."

started=$SECONDS
say() { echo "windows: $*"; }
fail() { echo "windows: FAILED: $*" >&2; exit 1; }

win=build-mingw
linux_host=build/host/vst2host
linux_plugin=build/Veltrana.so
# The build folder, DLL, host and compiler of one architecture: "use_arch x64|x86".
use_arch() {
    arch=$1
    case $arch in
        x64) build_dir=build-mingw triple=x86_64-w64-mingw32 ;;
        x86) build_dir=build-mingw-i686 triple=i686-w64-mingw32 ;;
    esac
    dll=$build_dir/Veltrana.dll
    exe=$build_dir/host/vst2host.exe
}
use_arch x64
# A prefix of our own inside the build tree, made again only for another Wine; no Mono or
# Gecko installers, no debug chatter.
export WINEPREFIX="$PWD/$win/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
source tests/windows/wine_prefix.sh
source tests/windows/compare_with_linux.sh
towin() { winepath -w "$1" 2>/dev/null; }
run_win() { timeout 300 wine "$exe" "$@"; }
# Ends the prefix's wineserver (ours) and so every Wine process of this run.
stop_wineserver() { wineserver -k 2>/dev/null || true; }

# The editor part, run inside xvfb-run by the main part below:
# "windows.sh --editor WORKDIR x64|x86".
editor_tests() {
    local work=$1
    use_arch "$2"
    # The Win32 side seen from a host of our own: class, child window, capture, messages, unload.
    local compiler
    compiler=$(command -v "$triple-g++-posix" || command -v "$triple-g++")
    "$compiler" -std=c++20 -O2 -Wall -Wextra -Werror -static -I. tests/windows/module_probe.cpp \
        -o "$work/module_probe.exe" -luser32 -lgdi32
    timeout 300 wine "$work/module_probe.exe" "$(towin "$dll")" | tr -d '\r' | sed "s/^/windows: $arch probe: /" \
        || fail "module_probe.exe ($arch) found faults in the Win32 editor"

    # vst2host snapshot on both builds: the same picture and the same automation.
    snapshot_case() {
        local name=$1; shift
        "$linux_host" snapshot "$linux_plugin" "$work/$name-linux.png" "$@" | sed '/^wrote /d' \
            >"$work/$name-linux.txt" || fail "vst2host snapshot $*"
        run_win snapshot "$(towin "$dll")" "$(towin "$work/$name-win.png")" "$@" 2>/dev/null | tr -d '\r' \
            | sed '/^wrote /d' >"$work/$name-win.txt" || fail "vst2host.exe snapshot $*"
        diff "$work/$name-linux.txt" "$work/$name-win.txt" >&2 || fail "snapshot $name ($arch): the host received other automation"
        echo -n "windows: $arch snapshot $name: $(grep -c '^automation' "$work/$name-win.txt" || true) automation events alike; "
        python3 tests/windows/compare_png.py "$work/$name-linux.png" "$work/$name-win.png" \
            || fail "snapshot $name ($arch) differs from the Linux editor's"
    }
    snapshot_case start-values
    snapshot_case program-4 --program 4 --param Spread=0.3
    # Drag Coarse up, Shift-drag DryWet down, Control-click Spread, pick cos^2 from the menu.
    snapshot_case gestures --drag 148,60:0,-40 --drag 276,60:0,30:shift --click 276,136:control \
        --click 58,56 --click 58,90
    grep -q '^automation: parameter 3 (Coarse)' "$work/gestures-win.txt" || fail "the knob drag reached the host as no automation"

    # A desktop at 192 dpi: the Windows editor takes its window's DPI and draws the same 2x
    # picture, pixel for pixel, as the Linux one told the scale through Xft.dpi; a 2x drag of
    # twice the distance does what the 1x one does. Set back to 96 dpi afterwards.
    local desktop='HKCU\Control Panel\Desktop'
    wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1 || fail "cannot set Wine's DPI"
    "$linux_host" snapshot "$linux_plugin" "$work/dpi192-linux.png" --scale 2 --drag 296,120:0,-80 | sed '/^wrote /d' \
        >"$work/dpi192-linux.txt" || fail "vst2host snapshot --scale 2"
    local status=0
    run_win snapshot "$(towin "$dll")" "$(towin "$work/dpi192-win.png")" --drag 296,120:0,-80 2>/dev/null \
        | tr -d '\r' | sed '/^wrote /d' >"$work/dpi192-win.txt" || status=$?
    wine reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1 || true
    [ "$status" -eq 0 ] || fail "vst2host.exe snapshot at 192 dpi"
    diff "$work/dpi192-linux.txt" "$work/dpi192-win.txt" >&2 || fail "snapshot at 192 dpi: the host received other automation"
    echo -n "windows: snapshot at 192 dpi: "
    python3 tests/windows/compare_png.py "$work/dpi192-linux.png" "$work/dpi192-win.png" \
        || fail "the Windows editor at 192 dpi differs from the Linux one at 2x"

    # A scale the host names, at 96 dpi: the VST 3 and CLAP editors take it through their
    # format's own call and draw the Linux 2x picture; the VST 2 editor takes none from the
    # host, and --scale says so plainly.
    host_scaled_case() {
        local format=$1 linux=$2 windows=$3
        if [ ! -e "$windows" ]; then
            say "$arch: no $windows in this build: its host-given scale is not run"
            return
        fi
        "$linux_host" snapshot "$linux" "$work/$format-2x-linux.png" --scale 2 --drag 296,120:0,-80 | sed '/^wrote /d' \
            >"$work/$format-2x-linux.txt" || fail "vst2host snapshot $linux --scale 2"
        run_win snapshot "$(towin "$windows")" "$(towin "$work/$format-2x-win.png")" --scale 2 --drag 296,120:0,-80 \
            2>/dev/null | tr -d '\r' | sed '/^wrote /d' >"$work/$format-2x-win.txt" \
            || fail "vst2host.exe snapshot $windows --scale 2"
        diff "$work/$format-2x-linux.txt" "$work/$format-2x-win.txt" >&2 \
            || fail "$format snapshot at the host's 2x ($arch): the host received other automation"
        grep -q '^automation: parameter 3 (Coarse)' "$work/$format-2x-win.txt" || fail "the 2x drag reached the host as no automation"
        echo -n "windows: $arch $format snapshot at the host's 2x: "
        python3 tests/windows/compare_png.py "$work/$format-2x-linux.png" "$work/$format-2x-win.png" \
            || fail "the Windows $format editor at the host's 2x differs from the Linux one"
    }
    host_scaled_case vst3 build/Veltrana.vst3 "$build_dir/Veltrana.vst3"
    host_scaled_case clap build/Veltrana.clap "$build_dir/Veltrana.clap"
    status=0
    run_win snapshot "$(towin "$dll")" "$(towin "$work/vst2-scaled.png")" --scale 2 >/dev/null 2>"$work/vst2-scaled.err" \
        || status=$?
    [ "$status" -eq 69 ] && grep -q 'takes no scale from the host' "$work/vst2-scaled.err" && [ ! -e "$work/vst2-scaled.png" ] \
        || fail "vst2host.exe snapshot --scale on VST 2 ($arch) gave status $status: $(tr -d '\r' <"$work/vst2-scaled.err")"
    say "$arch: --scale on the VST 2 editor refused plainly (status 69)"
    stop_wineserver
}

if [ "${1:-}" = --editor ]; then
    editor_tests "$2" "$3"
    exit 0
fi

# --- build --------------------------------------------------------------------------------
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$(nproc)" >/dev/null || cmake --build --preset mingw -j 1
python3 tests/windows/check_pe_module.py x86_64-w64-mingw32-objdump "$dll" VSTPluginMain main
[ -f "$exe" ] && python3 tests/windows/check_pe_module.py x86_64-w64-mingw32-objdump "$exe"
if command -v i686-w64-mingw32-g++ >/dev/null; then
    cmake --preset mingw-i686 >/dev/null
    cmake --build --preset mingw-i686 -j "$(nproc)" >/dev/null || cmake --build --preset mingw-i686 -j 1
    python3 tests/windows/check_pe_module.py i686-w64-mingw32-objdump build-mingw-i686/Veltrana.dll VSTPluginMain main
    [ -f build-mingw-i686/host/vst2host.exe ] \
        && python3 tests/windows/check_pe_module.py i686-w64-mingw32-objdump build-mingw-i686/host/vst2host.exe
fi
say "built in $((SECONDS - started)) s"

if [ ! -f "$exe" ]; then
    say "no vst2host.exe in this tree yet: Wine tests skipped"
    exit 0
fi

# --- Wine: the console commands, no X display needed ---------------------------------------
wine_prefix_for_this_wine || fail "wineboot could not make $WINEPREFIX"
arches=$(wine_arches)
[ "$arches" != x64 ] || say "Wine has no 32-bit loader (wine32:i386) or no x86 vst2host.exe: the x86 build is not run"
[ -x "$linux_host" ] && [ -f "$linux_plugin" ] || fail "the Linux build (build/) is missing: run tools/dev.sh test"
work=$(mktemp -d)
trap 'stop_wineserver; rm -rf "$work"' EXIT

# Audio: one input from the Linux host's demo, rendered by both builds through both
# process calls, compared sample for sample.
"$linux_host" demo "$linux_plugin" --out "$work/demo" --quiet
input=$work/demo/input.wav
# The same input as 16- and 24-bit PCM: read by libsndfile on Linux, by vst2host's own WAV
# reader on Windows.
python3 - "$input" "$work/input16.wav" "$work/input24.wav" <<'PY'
import struct, sys, wave
blob = open(sys.argv[1], "rb").read()
pos, channels, rate, data = 12, 2, 44100, b""
while pos + 8 <= len(blob):
    kind, size = blob[pos:pos + 4], struct.unpack_from("<I", blob, pos + 4)[0]
    if kind == b"fmt ":
        channels, rate = struct.unpack_from("<HI", blob, pos + 10)
    elif kind == b"data":
        data = blob[pos + 8:pos + 8 + size]
    pos += 8 + size + (size & 1)
samples = struct.unpack(f"<{len(data) // 4}f", data)
for path, width in ((sys.argv[2], 2), (sys.argv[3], 3)):
    full = (1 << (8 * width - 1)) - 1
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(width)
        out.setframerate(rate)
        out.writeframes(b"".join(int(round(max(-1.0, min(1.0, x)) * full)).to_bytes(width, "little", signed=True)
                                 for x in samples))
PY
render_case() {
    local name=$1 input=$2; shift 2
    render_alike "windows: $arch render" "$name" "$input" "$linux_plugin" "$dll" "$@"
}
# Identity, texts and parameters, also after a program change and parameter settings.
info_cases() {
    for options in "" "--program 5" "--param Coarse=0.65 --param Window=0.111111112 --param DryWet=0.3"; do
        # shellcheck disable=SC2086
        info_alike "windows: $arch info" "$linux_plugin" "$dll" $options
    done
}

# Audio: every setting through both process calls.
render_cases() {
    render_case start-values "$input"
    render_case program-3 "$input" --program 3
    render_case cluster "$input" --param NumVoices=1 --param Coarse=0.8 --param Fine=0.3 --param Feedback=0.8 --param Spread=0.2 --tail 1
    render_case cos2-accumulate "$input" --param Window=0.111111112 --param GrainSize=0.9 --param Coarse=0.2 --accumulate --block 100
    render_case pcm16-at-48k "$work/input16.wav" --program 6 --rate 48000
    render_case pcm24 "$work/input24.wav" --param NumVoices=0.75 --param Coarse=0.35
}

for arch in $arches; do
    use_arch "$arch"
    info_cases
    render_cases
done
say "console tests passed after $((SECONDS - started)) s"
stop_wineserver

# --- Wine: the editor, in a virtual X display ----------------------------------------------
if ! "$linux_host" info "$linux_plugin" | grep -q hasEditor; then
    say "the plug-in has no editor in this tree: editor tests skipped"
elif ! command -v xvfb-run >/dev/null; then
    say "skipped the editor tests: xvfb-run is not installed"
else
    for arch in $arches; do
        xvfb-run -a -s "-screen 0 1024x768x24" bash "$script" --editor "$work" "$arch"
    done
fi

say "all passed in $((SECONDS - started)) s"
