#!/usr/bin/env bash
# Veltrana.clap in Qtractor 0.9.31 (Debian 12), headless, the way a user meets it: a manual
# check like the Ardour trials, not part of CI.
#
#   1. Qtractor's scanner, qtractor_plugin_scan, lists the plug-in (name, 2:2 audio, state).
#   2. A session with one audio track and Veltrana on it, its state holding chosen settings,
#      opens in Qtractor under a private Xvfb and a JACK server of its own (dummy back end,
#      48 kHz, 1024 frames). Sessions open and save through NSM (a stand-in server of ours,
#      qtractor_nsm.py); the machine has no ALSA sequencer, so a stub of ours stands in for it
#      (qtractor_alsa_seq_stub.c, preloaded).
#   3. A tone (jack_metro, 440 Hz) goes into the track, the JACK transport rolls, and the
#      master output is recorded: Veltrana shifts the tone by the session's settings.
#   4. NSM saves the session; Qtractor quits; the session opens again in a new Qtractor, rolls
#      and is recorded again, and saved again. Both saved states must be the bytes Veltrana
#      was given, and vst2host reads the given settings back from them.
#
# Usage: bash tools/hosts/qtractor_trial.sh [PATH/Veltrana.clap]   (default build/Veltrana.clap)
# Needs: qtractor, jackd2 (jackd, jack_transport, jack_metro, jack_rec, jack_lsp, jack_connect),
# xvfb, a C compiler, python3, and the build's vst2host. Prints each step and a summary;
# exits 1 when a step fails. KEEP=1 keeps the work folder (logs, sessions, recordings).
set -euo pipefail
script_dir=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$script_dir/../.." && pwd)
clap=$(realpath "${1:-$root/build/Veltrana.clap}")
vst2host=$root/build/host/vst2host
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan

say() { echo "qtractor: $*"; }
fail() { echo "qtractor: FAILED: $*" >&2; exit 1; }
for tool in qtractor jackd jack_transport jack_metro jack_rec jack_lsp jack_connect Xvfb cc python3; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ -x "$scanner" ] || fail "no $scanner"
[ -f "$clap" ] || fail "no $clap (build first)"
[ -x "$vst2host" ] || fail "no $vst2host (build first)"

work=$(mktemp -d /tmp/veltrana-qtractor.XXXXXX)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    sleep 1
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ "${KEEP:-0}" = 1 ]; then say "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A private world: home and settings, runtime folder, JACK server name, X display.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export JACK_DEFAULT_SERVER=veltrana-qtractor-$$
# The plug-in where a user puts it, so the session stores it by name.
mkdir -p "$HOME/.clap" && cp "$clap" "$HOME/.clap/Veltrana.clap"
installed=$HOME/.clap/Veltrana.clap

# --- 1. the scanner ---------------------------------------------------------------------------
scan=$(echo "CLAP:$installed" | QT_QPA_PLATFORM=offscreen timeout 30 "$scanner" 2>"$work/scan.err" || true)
say "scanner: ${scan:-(nothing)}"
IFS='|' read -r kind name audio midi controls flags _ <<<"$scan"
[ "$kind" = CLAP ] && [ "$name" = Veltrana ] || fail "the scanner does not list Veltrana"
[ "$audio" = 2:2 ] || fail "the scanner sees audio $audio, not 2:2"
[[ ,$flags, == *,EXT,* ]] || fail "the scanner sees no state extension (flags $flags)"
say "scanner lists Veltrana: audio $audio, MIDI $midi, controls $controls, flags $flags"

# --- the stand-ins: ALSA sequencer stub, JACK, X, NSM ------------------------------------------
cc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$work/alsa_seq_stub.so" "$script_dir/qtractor_alsa_seq_stub.c"
jackd --no-realtime -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
jack_lsp >/dev/null 2>&1 || fail "jackd did not start (see $work/jackd.log)"
exec 7< <(Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp 2>"$work/xvfb.log")
pids+=($!)
read -r -t 20 display <&7 || fail "Xvfb did not start"
export DISPLAY=:$display
coproc NSM { exec python3 -u "$script_dir/qtractor_nsm.py" 2>"$work/nsm.err"; }
pids+=("$NSM_PID")
read -r -t 10 word nsm_url <&"${NSM[0]}" && [ "$word" = url ] || fail "the NSM stand-in did not start"
say "JACK server $JACK_DEFAULT_SERVER (dummy, 48 kHz, 1024 frames), Xvfb $DISPLAY, NSM $nsm_url"

# Waits for an NSM line starting with $1 (and holding $2), up to $3 seconds; logs every line.
nsm_wait() {
    local line
    while read -r -t "$3" line <&"${NSM[0]}"; do
        echo "$line" >>"$work/nsm.log"
        [[ $line == "$1"* && $line == *"${2:-}"* ]] && return 0
    done
    return 1
}

# --- the session: Veltrana with chosen settings in its state ----------------------------------
settings=(--value NumVoices=2 --value GrainSize=45 --value Window=2 --value Coarse=7 --value Fine=0
          --value Feedback=0 --value DryWet=100 --value Spread=1)
"$vst2host" info "$installed" "${settings[@]}" --save-state "$work/given.bin" >"$work/given.txt"
session=$work/session/trial
mkdir -p "$session"
python3 "$script_dir/qtractor_session.py" make "$session/session.qts" --clap "$installed" --state "$work/given.bin" \
    --param Coarse=0 --param DryWet=100
say "session: one audio track, Veltrana with Coarse 7, GrainSize 45 ms, Window cos^2 in its state ($(wc -c <"$work/given.bin") bytes); its params list says Coarse 0"

# Starts Qtractor, opens the session by NSM, rolls the transport with a 440 Hz tone in, records
# the master output to $1.wav, saves by NSM, quits; the log is $1.log.
run_qtractor() {
    local run=$1
    # A crash leaves its core in the work folder (KEEP=1 keeps it).
    (cd "$work" && ulimit -c unlimited && NSM_URL=$nsm_url LD_PRELOAD=$work/alsa_seq_stub.so exec qtractor) \
        >"$work/$run.log" 2>&1 &
    local qtractor=$!
    pids+=("$qtractor")
    nsm_wait announce "" 30 || fail "$run: Qtractor did not announce itself to NSM (see $work/$run.log)"
    # Qtractor announces itself before its engine runs; a session opened before that crashes
    # it in its JACK callback, with or without a plug-in in the session (seen in every try):
    # wait for its ports first.
    for _ in $(seq 50); do jack_lsp | grep -q ':Master/in_1$' && break; sleep 0.2; done
    jack_lsp | grep -q ':Master/in_1$' || fail "$run: Qtractor's engine did not start (no master ports in JACK)"
    sleep 1
    echo "open $session session trial.nsm" >&"${NSM[1]}"
    nsm_wait reply /nsm/client/open 60 || fail "$run: Qtractor did not answer /nsm/client/open"
    echo loaded >&"${NSM[1]}"
    for _ in $(seq 50); do jack_lsp | grep -q '^trial.nsm:Master/in_1' && break; sleep 0.2; done
    jack_lsp >"$work/$run.ports"
    grep -q '^trial.nsm:Master/in_1' "$work/$run.ports" || fail "$run: no Qtractor master ports in JACK after the open"

    jack_metro -n tone -f 440 -A 0.5 -D 400 -b 120 >/dev/null 2>&1 &
    local metro=$!
    pids+=("$metro")
    for _ in $(seq 25); do jack_lsp | grep -q '^tone:' && break; sleep 0.2; done
    local tone
    tone=$(jack_lsp | grep '^tone:' | head -1)
    jack_connect "$tone" trial.nsm:Master/in_1 && jack_connect "$tone" trial.nsm:Master/in_2
    echo play | jack_transport >/dev/null 2>&1
    sleep 1
    jack_rec -f "$work/$run.wav" -d 3 trial.nsm:Master/out_1 trial.nsm:Master/out_2 >/dev/null 2>&1 \
        || fail "$run: jack_rec could not record the master output"
    echo stop | jack_transport >/dev/null 2>&1
    kill "$metro" 2>/dev/null || true

    echo save >&"${NSM[1]}"
    nsm_wait reply /nsm/client/save 60 || fail "$run: Qtractor did not answer /nsm/client/save"
    kill -TERM "$qtractor"
    local waited=0
    while kill -0 "$qtractor" 2>/dev/null && [ $waited -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
    kill -0 "$qtractor" 2>/dev/null && fail "$run: Qtractor did not quit on SIGTERM under NSM"
    say "$run: opened, rolled 4 s with a 440 Hz tone in, recorded 3 s of the master, saved, quit"
}

# The tone's level at a few frequencies in a recording, per channel.
levels() {
    python3 - "$1" <<'PY'
import math, struct, sys, wave
w = wave.open(sys.argv[1])
rate, channels, width = w.getframerate(), w.getnchannels(), w.getsampwidth()
data = w.readframes(w.getnframes())
if width == 2:
    samples = struct.unpack("<%dh" % (len(data) // 2), data)
    scale = 32768.0
else:
    samples = struct.unpack("<%di" % (len(data) // 4), data)
    scale = 2147483648.0
for c in range(channels):
    x = [s / scale for s in samples[c::channels]]
    def level(f):  # Goertzel
        k = 2 * math.cos(2 * math.pi * f / rate)
        s1 = s2 = 0.0
        for v in x:
            s1, s2 = v + k * s1 - s2, s1
        return math.sqrt(max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / len(x)
    print(" ".join("%.0f:%.5f" % (f, level(f)) for f in (293.66, 440.0, 659.26)))
PY
}

# Which of the three tones is loudest per channel: "659 294" is a fifth up on the left and
# down on the right (Coarse 7, Spread 1); "440 440" would be the tone untouched.
loudest() {
    levels "$1" | awk '{best=""; top=-1; for (i=1;i<=NF;i++) {split($i,p,":"); if (p[2]>top) {top=p[2]; best=p[1]}} printf "%s ", best}'
}

check_saved() {
    local run=$1
    [ -f "$session/session.qts" ] || fail "$run: no saved session"
    python3 "$script_dir/qtractor_session.py" state "$session/session.qts" "$work/$run.bin" >"$work/$run.saved" \
        || fail "$run: the saved session holds no Veltrana state"
    cp "$session/session.qts" "$work/$run.qts"
    if cmp -s "$work/given.bin" "$work/$run.bin"; then
        say "$run: the saved state is the given state, byte for byte ($(wc -c <"$work/$run.bin") bytes)"
    else
        say "$run: the saved state differs from the given one"
        state_changed=1
    fi
    "$vst2host" info "$installed" --state "$work/$run.bin" --json >"$work/$run.json"
    python3 - "$work/$run.json" <<'PY' || fail "$run: the saved state does not hold the given settings"
import json, sys
values = {p["name"]: p["value"] for p in json.load(open(sys.argv[1]))["parameters"]}
want = {"NumVoices": 2, "Window": 2, "Coarse": 7, "DryWet": 100, "Spread": 1}
bad = {k: values.get(k) for k, v in want.items() if values.get(k) != v}
if abs(values.get("GrainSize", 0) - 45) > 1e-3:
    bad["GrainSize"] = values.get("GrainSize")
if bad:
    print("qtractor: values read back:", bad)
    sys.exit(1)
print("qtractor: settings read back from it: " + ", ".join("%s %s" % (k, values[k]) for k in ["NumVoices", "GrainSize", "Window", "Coarse", "DryWet", "Spread"]))
PY
    say "$run: the params list Qtractor saved: $(grep '^param' "$work/$run.saved" | cut -d' ' -f3,4 | tr '\n' ',' | sed 's/,$//;s/,/, /g')"
}

state_changed=0
run_qtractor first
check_saved first
first_tones=$(loudest "$work/first.wav")
say "first: loudest tone per channel (Hz): $first_tones"
run_qtractor reopened
check_saved reopened
reopened_tones=$(loudest "$work/reopened.wav")
say "reopened: loudest tone per channel (Hz): $reopened_tones"
levels "$work/first.wav" | sed 's/^/qtractor: first levels: /'
levels "$work/reopened.wav" | sed 's/^/qtractor: reopened levels: /'

grep -i -E "clap|veltrana|plugin" "$work/first.log" "$work/reopened.log" | sed 's/^/qtractor: log: /' | head -20 || true
[ "$first_tones" = "659 294 " ] || fail "first run: the output is not the tone shifted a fifth up (left) and down (right)"
[ "$reopened_tones" = "659 294 " ] || fail "reopened run: the output is not the tone shifted a fifth up (left) and down (right)"
[ "$state_changed" = 0 ] || fail "a saved state differs from the one given (the settings were read back intact)"
say "all passed: listed, loaded with its state, processed while rolling, saved and reopened with the values intact"
