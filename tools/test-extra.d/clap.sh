#!/usr/bin/env bash
# The CLAP module beyond what ctest checks: the Linux module's one export and its libraries,
# Qtractor's scanner on it (when Qtractor is installed), the 0-frame calls beside the audio
# thread under ThreadSanitizer; the Windows x64 and x86 modules' export and import tables;
# then, under Wine, the Windows x64 module rendering bit for bit what the Linux one renders
# (a small host of ours, built for both: start values, plain values, changes inside blocks,
# the bypass, block sizes 1, 7 and 4096) and printing the same descriptor, parameters and
# texts; and the Windows editor in a host's HWND under Xvfb (a Win32 probe of ours: the child
# window, a drag made of window messages told to the host, the editor's own timer, no window
# or GDI object left). The x86 module renders under Wine too where wine32 is installed.
# Skips, successfully, what a machine without MinGW-w64 or Wine cannot do.
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/../.."

started=$SECONDS
say() { echo "clap: $*"; }
fail() { echo "clap: FAILED: $*" >&2; exit 1; }
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# The Windows editor, run inside xvfb-run by the main part below: "clap.sh --editor WORKDIR".
# Wine and winepath start here, inside the virtual display, so its window driver finds it.
if [ "${1:-}" = --editor ]; then
    work=$2
    compiler=$(command -v x86_64-w64-mingw32-g++-posix || command -v x86_64-w64-mingw32-g++)
    "$compiler" -std=c++20 -O2 -Wall -Wextra -Werror -static -municode -I. tests/clap/gui_probe_win32.cpp \
        -o "$work/gui_probe.exe" -luser32 -lgdi32
    module=$(winepath -w build-mingw/Veltrana.clap 2>/dev/null)
    timeout 300 wine "$work/gui_probe.exe" "$module" | tr -d '\r' | sed 's/^/clap: gui probe: /' \
        || { wineserver -k 2>/dev/null || true; fail "gui_probe.exe found faults in the Win32 editor"; }
    wineserver -k 2>/dev/null || true
    exit 0
fi

linux_module=build/Veltrana.clap
[ -f "$linux_module" ] || fail "the Linux build (build/) is missing: run tools/dev.sh test"

# --- the Linux module -----------------------------------------------------------------------
exports=$(nm -D --defined-only "$linux_module" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "clap_entry " ] || fail "Linux exports: $exports"
needed=$(readelf -d "$linux_module" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
for library in $needed; do
    case $library in libc.so.*|libm.so.*|libX11.so.*|ld-linux*) ;; *) fail "the Linux module needs $library" ;; esac
done
say "Linux module exports clap_entry only and links only: $needed"

scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
if [ -x "$scanner" ]; then
    line=$(echo "CLAP:$PWD/$linux_module" | QT_QPA_PLATFORM=offscreen timeout 30 "$scanner")
    case $line in
        "CLAP|Veltrana|2:2|0:0|9:0|GUI,EXT,RT|$PWD/$linux_module|0|"*) say "Qtractor's scanner: $line" ;;
        *) fail "Qtractor's scanner saw: ${line:-nothing}" ;;
    esac
else
    say "no Qtractor: its scanner skipped"
fi

# Qtractor's 0-frame probe from its main thread beside the audio thread, under
# ThreadSanitizer (module and test both instrumented; the tsan preset's own folder).
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target clap_tests >/dev/null || cmake --build --preset tsan -j 1 --target clap_tests
TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1" build-tsan/tests/clap/clap_tests \
    --gtest_filter='ClapHostQuirks.*' --gtest_brief=1 | sed 's/^/clap: tsan: /' \
    || fail "ThreadSanitizer found a fault with the main and audio threads together"

# --- the Windows modules --------------------------------------------------------------------
if ! command -v x86_64-w64-mingw32-g++ >/dev/null; then
    say "no MinGW-w64: Windows modules skipped"
    exit 0
fi
build_windows() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j "$jobs" --target VeltranaClap >/dev/null ||
        cmake --build --preset "$1" -j 1 --target VeltranaClap
}
build_windows mingw
win_module=build-mingw/Veltrana.clap
python3 tests/windows/check_pe_module.py x86_64-w64-mingw32-objdump "$win_module" clap_entry \
    | sed 's/^/clap: /' || fail "the x64 module's tables"
if command -v i686-w64-mingw32-g++ >/dev/null; then
    build_windows mingw-i686
    python3 tests/windows/check_pe_module.py i686-w64-mingw32-objdump build-mingw-i686/Veltrana.clap clap_entry \
        | sed 's/^/clap: /' || fail "the x86 module's tables"
fi
say "Windows modules built and checked after $((SECONDS - started)) s"

# --- Wine: the Windows x64 module against the Linux one -------------------------------------
if ! command -v wine >/dev/null; then
    say "no Wine: Windows runs skipped"
    exit 0
fi
work=$(mktemp -d)
export WINEPREFIX="$PWD/build-mingw/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stop_wineserver() { wineserver -k 2>/dev/null || true; }
trap 'stop_wineserver; rm -rf "$work"' EXIT
source tests/windows/wine_prefix.sh
wine_prefix_for_this_wine || fail "wineboot could not make $WINEPREFIX"
g++ -std=c++20 -O2 -Wall -Wextra -Werror -I. tests/clap/render_probe.cpp -o "$work/probe" -ldl

# render_case ARCH NAME BLOCK [ID=VALUE@FRAME...]: the ARCH probe under Wine against Linux.
render_case() {
    local arch=$1 name=$2; shift 2
    local module_win
    module_win=$(winepath -w "${windows_module[$arch]}" 2>/dev/null)
    "$work/probe" "$linux_module" "$work/$name-linux.raw" "$@" >"$work/$name-linux.txt" || fail "Linux probe $name"
    timeout 300 wine "$work/probe-$arch.exe" "$module_win" "$(winepath -w "$work/$name-$arch.raw" 2>/dev/null)" "$@" \
        | tr -d '\r' >"$work/$name-$arch.txt" || fail "Windows $arch probe $name"
    diff "$work/$name-linux.txt" "$work/$name-$arch.txt" >&2 || fail "$arch $name: descriptor, parameters or texts differ"
    cmp -s "$work/$name-linux.raw" "$work/$name-$arch.raw" || fail "$arch $name: the Windows render differs from the Linux one"
    say "under Wine, $arch $name: $(tail -1 "$work/$name-$arch.txt"), bit for bit as on Linux"
}
declare -A windows_module=([x64]="$win_module" [x86]=build-mingw-i686/Veltrana.clap)
declare -A windows_compiler=([x64]=x86_64-w64-mingw32 [x86]=i686-w64-mingw32)
# The test signal in SSE2 arithmetic on x86 too, as the module itself is built (cmake/mingw-w64-i686.cmake).
declare -A windows_flags=([x64]="" [x86]="-msse2 -mfpmath=sse -mstackrealign")
arches=(x64)
# A 32-bit Windows program runs only with wine32.
if [ -f build-mingw-i686/Veltrana.clap ] && command -v i686-w64-mingw32-g++ >/dev/null && wine_runs_32_bit; then
    arches+=(x86)
else
    say "the x86 module is not run: no wine32 or no 32-bit build"
fi
for arch in "${arches[@]}"; do
    prefix=${windows_compiler[$arch]}
    compiler=$(command -v "$prefix-g++-posix" || command -v "$prefix-g++")
    # shellcheck disable=SC2086
    "$compiler" -std=c++20 -O2 -Wall -Wextra -Werror ${windows_flags[$arch]} -static -I. tests/clap/render_probe.cpp \
        -o "$work/probe-$arch.exe"
    render_case "$arch" start-values 512
    render_case "$arch" plain-values 4096 0=6@0 1=45@0 2=2@0 3=7@0 4=12.5@0 5=40@0 6=80@0 7=0.3@0
    render_case "$arch" inside-blocks 7 3=-5@1500 0=8@2750 8=1@20000 8=0@30000 1=200@33333
    render_case "$arch" single-frames 1 3=12@0 5=-60@100 6=50@4000
done
! cmp -s "$work/start-values-linux.raw" "$work/plain-values-linux.raw" || fail "the values changed nothing in the render"
stop_wineserver

# --- Wine: the editor in the host's window, in a virtual X display ---------------------------
if ! command -v xvfb-run >/dev/null; then
    say "skipped the Windows editor: xvfb-run is not installed"
else
    xvfb-run -a -s "-screen 0 1024x768x24" bash "$script" --editor "$work"
fi
say "all passed in $((SECONDS - started)) s"
