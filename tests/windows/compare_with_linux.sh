# Sourced by the Wine steps of tools/test-extra.d: one check of a Windows build under Wine
# against the Linux build. The caller defines linux_host, work, arch (x64 or x86), fail,
# towin and run_win (vst2host.exe of that architecture under Wine).

# info_alike LABEL LINUX_PLUGIN WINDOWS_PLUGIN [OPTIONS...]: the same identity, texts and
# parameters.
info_alike() {
    local label=$1 linux=$2 windows=$3; shift 3
    "$linux_host" info "$linux" "$@" --json >"$work/info-linux.json"
    run_win info "$(towin "$windows")" "$@" --json >"$work/info-win.json" || fail "vst2host.exe ($arch) info $*"
    python3 tests/windows/compare_info.py "$work/info-linux.json" "$work/info-win.json" \
        "$label ${*:-(start values)}" || fail "info differs ($arch)"
}

# render_alike LABEL NAME INPUT LINUX_PLUGIN WINDOWS_PLUGIN [OPTIONS...]: the same audio, bit
# for bit.
render_alike() {
    local label=$1 name=$2 input=$3 linux=$4 windows=$5; shift 5
    "$linux_host" render "$linux" "$input" "$work/$name-linux.wav" --quiet "$@"
    run_win render "$(towin "$windows")" "$(towin "$input")" "$(towin "$work/$name-$arch.wav")" --quiet "$@" \
        || fail "vst2host.exe ($arch) render $*"
    echo -n "$label $name: "
    python3 tests/windows/compare_audio.py "$work/$name-linux.wav" "$work/$name-$arch.wav" --max-ulps 0 \
        || fail "render $name ($arch) differs from the Linux build"
}
