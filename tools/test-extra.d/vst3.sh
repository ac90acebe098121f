#!/usr/bin/env bash
# The VST 3 bundles beyond what ctest checks: the Linux bundle's layout, exports, libraries
# and class list; the audio and UI threads together under ThreadSanitizer; the Windows x64 and x86 bundles' layout, export and import tables and the
# __stdcall of every interface method in the 32-bit build; then, under Wine, vst2host.exe with
# the Windows x64 bundle against vst2host with the Linux one (info, and renders compared bit
# for bit, with programs, block sizes, plain values and changes inside blocks), and the Linux
# VST 3 bundle against the VST 2 plug-in for the same normalised values; the same under Wine
# for the x86 bundle with the 32-bit vst2host.exe where Wine has its 32-bit loader
# (wine32:i386). Skips, successfully, what a machine without MinGW-w64 or Wine cannot do.
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/../.."

started=$SECONDS
say() { echo "vst3: $*"; }
fail() { echo "vst3: FAILED: $*" >&2; exit 1; }

# The build folder, host, bundle, compiler and bundle folder of one Windows architecture.
use_arch() {
    arch=$1
    case $arch in
        x64) build_dir=build-mingw triple=x86_64-w64-mingw32 contents=x86_64-win ;;
        x86) build_dir=build-mingw-i686 triple=i686-w64-mingw32 contents=x86-win ;;
    esac
    exe=$build_dir/host/vst2host.exe
    win_bundle=$build_dir/Veltrana.vst3
}

# The Windows editor, run inside xvfb-run by the main part below:
# "vst3.sh --editor WORKDIR x64|x86". Wine and winepath start here, inside the virtual display,
# so its window driver finds it.
if [ "${1:-}" = --editor ]; then
    work=$2
    use_arch "$3"
    compiler=$(command -v "$triple-g++-posix" || command -v "$triple-g++")
    "$compiler" -std=c++20 -O2 -Wall -Wextra -Werror -static -municode -I. tests/vst3/view_probe_win32.cpp \
        host/formats/vst3/hosting/host_objects.cpp host/formats/vst3/hosting/hosted_instance.cpp -o "$work/view_probe.exe" -luser32 -lgdi32
    module=$(winepath -w "$win_bundle/Contents/$contents/Veltrana.vst3" 2>/dev/null)
    timeout 300 wine "$work/view_probe.exe" "$module" | tr -d '\r' | sed "s/^/vst3: $arch view probe: /" \
        || { wineserver -k 2>/dev/null || true; fail "view_probe.exe ($arch) found faults in the Win32 editor view"; }
    wineserver -k 2>/dev/null || true
    exit 0
fi

linux_host=build/host/vst2host
linux_bundle=build/Veltrana.vst3
linux_binary=$linux_bundle/Contents/x86_64-linux/Veltrana.so
[ -x "$linux_host" ] && [ -f "$linux_binary" ] || fail "the Linux build (build/) is missing: run tools/dev.sh test"

# --- the Linux bundle ---------------------------------------------------------------------
exports=$(nm -D --defined-only "$linux_binary" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "GetPluginFactory ModuleEntry ModuleExit " ] || fail "Linux exports: $exports"
needed=$(readelf -d "$linux_binary" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
for library in $needed; do
    case $library in libc.so.*|libm.so.*|libX11.so.*|ld-linux*) ;; *) fail "the Linux module needs $library" ;; esac
done
python3 - "$linux_bundle/Contents/Resources/moduleinfo.json" "$("$linux_host" info "$linux_bundle" --json)" <<'PY' \
    || fail "moduleinfo.json does not describe the module's class"
import json, re, sys
# JSON5 as hosts read it: trailing commas allowed.
info = json.loads(re.sub(r",(\s*[}\]])", r"\1", open(sys.argv[1]).read()))
live = json.loads(sys.argv[2])
cls = info["Classes"][0]
assert cls["CID"] == live["classID"], (cls["CID"], live["classID"])
assert cls["Name"] == live["effect"] and cls["Category"] == live["category"]
assert "|".join(cls["Sub Categories"]) == live["subCategories"]
print(f"vst3: Linux bundle: exports GetPluginFactory, ModuleEntry, ModuleExit; class {cls['CID']} as moduleinfo.json says")
PY
say "Linux module links only: $needed"

# The single object on an audio and a UI thread at once, under ThreadSanitizer (module and
# test both instrumented; the tsan preset's own folder).
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j 6 --target vst3_thread_tests >/dev/null || cmake --build --preset tsan -j 1 --target vst3_thread_tests
TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1" build-tsan/tests/vst3/vst3_thread_tests --gtest_brief=1 \
    | sed 's/^/vst3: tsan: /' || fail "ThreadSanitizer found a fault with the audio and UI threads together"

# --- the Windows bundles ------------------------------------------------------------------
if ! command -v x86_64-w64-mingw32-g++ >/dev/null; then
    say "no MinGW-w64: Windows bundles skipped"
    exit 0
fi
build_windows() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j 6 >/dev/null || cmake --build --preset "$1" -j 1
}
build_windows mingw
use_arch x64
python3 tests/windows/check_pe_module.py x86_64-w64-mingw32-objdump "$win_bundle/Contents/x86_64-win/Veltrana.vst3" \
    GetPluginFactory InitDll ExitDll || fail "the x64 module's tables"
[ -f "$win_bundle/Contents/Resources/moduleinfo.json" ] || fail "no moduleinfo.json in the x64 bundle"
if command -v i686-w64-mingw32-g++ >/dev/null; then
    build_windows mingw-i686
    python3 tests/windows/check_pe_module.py i686-w64-mingw32-objdump \
        build-mingw-i686/Veltrana.vst3/Contents/x86-win/Veltrana.vst3 GetPluginFactory InitDll ExitDll \
        || fail "the x86 module's tables"
    python3 tests/vst3/check_stdcall.py i686-w64-mingw32-nm vst3/vst3_base.h vst3/vst3_interfaces.h -- \
        build-mingw-i686/vst3/libveltrana_vst3.a build-mingw-i686/host/formats/vst3/hosting/libveltrana_vst3_hosting.a \
        --skip HostedInstance GrainShiftView::beginEdit GrainShiftView::performEdit GrainShiftView::endEdit | sed 's/^/vst3: x86 /' || fail "an interface method of the x86 build is not __stdcall"
fi
say "Windows bundles built and checked after $((SECONDS - started)) s"

# --- Linux renders: the VST 3 bundle against the VST 2 plug-in ------------------------------
work=$(mktemp -d)
export WINEPREFIX="$PWD/build-mingw/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wineserver() { wineserver -k 2>/dev/null || true; }
trap 'stop_wineserver; rm -rf "$work"' EXIT
"$linux_host" demo build/Veltrana.so --out "$work/demo" --quiet
input=$work/demo/input.wav
for options in "" "--program 3" "--param NumVoices=1 --param Coarse=0.8 --param Feedback=0.8 --tail 1" \
               "--param Window=0.111111112 --param GrainSize=0.9 --block 100"; do
    # shellcheck disable=SC2086
    "$linux_host" render build/Veltrana.so "$input" "$work/vst2.wav" --quiet $options
    # shellcheck disable=SC2086
    "$linux_host" render "$linux_bundle" "$input" "$work/vst3.wav" --quiet $options
    echo -n "vst3: VST 3 against VST 2 (${options:-start values}): "
    python3 tests/windows/compare_audio.py "$work/vst2.wav" "$work/vst3.wav" --max-ulps 0 \
        || fail "the VST 3 render differs from the VST 2 render"
done

# --- Wine: the Windows bundles against the Linux one ---------------------------------------
if ! command -v wine >/dev/null || [ ! -f "$exe" ]; then
    say "no Wine or no vst2host.exe: Windows runs skipped"
    exit 0
fi
source tests/windows/wine_prefix.sh
source tests/windows/compare_with_linux.sh
wine_prefix_for_this_wine || fail "wineboot could not make $WINEPREFIX"
arches=$(wine_arches)
[ "$arches" != x64 ] || say "Wine has no 32-bit loader (wine32:i386) or no x86 vst2host.exe: the x86 bundle is not run"
towin() { winepath -w "$1" 2>/dev/null; }
run_win() { timeout 300 wine "$exe" "$@"; }

render_case() {
    local name=$1; shift
    render_alike "vst3: $arch render under Wine" "$name" "$input" "$linux_bundle" "$win_bundle" "$@"
}
# Identity, texts and parameters, and renders compared bit for bit, for the bundle of $arch.
wine_cases() {
    for options in "" "--program 5" "--param Coarse=0.65 --value GrainSize=45 --value Window=2 --param Bypass=1"; do
        # shellcheck disable=SC2086
        info_alike "vst3: $arch info under Wine" "$linux_bundle" "$win_bundle" $options
    done
    render_case start-values
    render_case program-3 --program 3
    render_case cluster --param NumVoices=1 --param Coarse=0.8 --param Fine=0.3 --param Feedback=0.8 --param Spread=0.2 --tail 1
    render_case plain-values --value Coarse=7 --value GrainSize=45 --value Window=2 --block 100
    render_case inside-blocks --block 1000 --at 1500:Coarse=0.9 --at 2750:NumVoices=1 --at 40000:Bypass=1 --at 50000:Bypass=0
    render_case at-48k --program 6 --rate 48000
}
for arch in $arches; do
    use_arch "$arch"
    wine_cases
done
stop_wineserver

# --- Wine: the editor view, in a virtual X display ------------------------------------------
if ! command -v xvfb-run >/dev/null; then
    say "skipped the editor view: xvfb-run is not installed"
else
    for arch in $arches; do
        xvfb-run -a -s "-screen 0 1024x768x24" bash "$script" --editor "$work" "$arch"
    done
fi

say "all passed in $((SECONDS - started)) s"
