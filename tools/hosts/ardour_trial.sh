#!/usr/bin/env bash
# Tries a plug-in in Ardour 7 as a user would, headless: scan, load on a track, program and
# parameters, export through it, save, reload in a fresh process, export again; then renders
# the same input with vst2host and compares sample for sample. Not part of CI (Ardour is too
# heavy); run by hand on a machine with Debian's ardour package.
#
#   tools/hosts/ardour_trial.sh [--type LXVST|LV2|VST3] [--plugin FILE] [--name NAME]
#                               [--preset N] [--param I=V]... [--out DIR] [--log-calls]
#
# --plugin is the file or bundle to install (default build/Veltrana.so); --name the name
# Ardour lists (Veltrana). --param takes the plug-in's own units, as Ardour's controls do
# (normalised for VST 2, the port's value for LV2, the plain value for VST 3), and is given
# to vst2host in the same units (--param I=V for VST 2, --value I=V otherwise), in the order
# given: set them in the order a user would, say GrainSize before NumVoices. --log-calls
# (VST 2 only) puts tools/hosts/vst2_call_log.c in front of the plug-in and keeps every call
# Ardour made in DIR/calls-*.log.
#
# Everything lives under DIR (default /tmp/veltrana-ardour-trial): a private HOME (Ardour's
# config with the dummy back end shown and export pre-roll 0, the plug-in cache, a 32-bit
# float export preset), the session, the exports, the reference renders and trial.log.
# Exit status: 0 when Ardour's exports match vst2host bit for bit, 1 when they do not, 2 when
# Ardour failed.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
type=LXVST
plugin="$root/build/Veltrana.so"
name=Veltrana
preset=""
params=()
out=/tmp/veltrana-ardour-trial
log_calls=0
vst2host="$root/build/host/vst2host"
rate=48000
buffer=1024

while [ $# -gt 0 ]; do
    case "$1" in
        --type) type=$2; shift 2 ;;
        --plugin) plugin=$(realpath "$2"); shift 2 ;;
        --name) name=$2; shift 2 ;;
        --preset) preset=$2; shift 2 ;;
        --param) params+=("$2"); shift 2 ;;
        --out) out=$2; shift 2 ;;
        --log-calls) log_calls=1; shift ;;
        *) echo "usage: $0 [--type LXVST|LV2|VST3] [--plugin FILE] [--name NAME] [--preset N] [--param I=V]... [--out DIR] [--log-calls]" >&2; exit 64 ;;
    esac
done

command -v ardour7-lua >/dev/null || { echo "ardour7-lua not found (apt-get install ardour)" >&2; exit 2; }
rm -rf "$out"
mkdir -p "$out/home/.config/ardour7/export" "$out/plugins" "$out/exports/input" "$out/exports/processed" \
    "$out/exports/processed-reloaded"
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config"
log="$out/trial.log"
: > "$log"
say() { echo "$*" | tee -a "$log"; }

# The dummy back end is hidden by default; the export pre-roll (2 s by default) would feed the
# plug-in two seconds of lead-in that no fresh render has.
cat > "$HOME/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="export-preroll" value="0"/>
  </Config>
</Ardour>
EOF
# 32-bit float WAV at the session rate: Ardour's own "BWAV 32float Export" format.
cat > "$HOME/.config/ardour7/export/trial-float.preset" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="6a1c7a39-1c2f-4f4e-9a3e-0d5b6c1f7e21" name="Trial: 32-bit float WAV at the session rate">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="0" path="/tmp"/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF

# Install the plug-in where Ardour looks for its type, and scan it as Ardour's GUI would.
case "$type" in
    LXVST)
        if [ "$log_calls" = 1 ]; then
            cc -shared -fPIC -O1 -o "$out/plugins/$(basename "$plugin")" "$here/vst2_call_log.c" -ldl -lpthread || exit 2
            export VST2_CALL_LOG_TARGET="$plugin"
        else
            cp "$plugin" "$out/plugins/"
        fi
        export LXVST_PATH="$out/plugins"
        # The scanner stamps its cache with the plug-in's time in whole seconds, and Ardour
        # takes a cache older than its plug-in (by the fraction of a second) as stale.
        touch -d "@$(( $(date +%s) - 2 ))" "$out/plugins/$(basename "$plugin")"
        say "== scan: ardour-vst-scanner"
        LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -v -f "$out/plugins/$(basename "$plugin")" 2>&1 | tee -a "$log"
        ;;
    LV2)
        cp -r "$plugin" "$out/plugins/"
        export LV2_PATH="$out/plugins:/usr/lib/lv2"
        ;;
    VST3)
        # Ardour 7 looks in ~/.vst3, and takes a cache only when the module is older than it.
        mkdir -p "$HOME/.vst3"
        cp -r "$plugin" "$HOME/.vst3/"
        find "$HOME/.vst3" -exec touch -d "-2 minutes" {} +
        say "== scan: ardour-vst3-scanner"
        LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -v "$HOME/.vst3/$(basename "$plugin")" 2>&1 | tee -a "$log"
        ;;
    *) echo "unknown type $type" >&2; exit 64 ;;
esac

export TRIAL_SESSION_DIR="$out/session" TRIAL_SESSION_NAME=trial TRIAL_PLUGIN_NAME="$name" TRIAL_PLUGIN_TYPE="$type"
export TRIAL_RATE=$rate TRIAL_BUFFER=$buffer TRIAL_OUT="$out/exports" TRIAL_PRESET="$preset"
TRIAL_PARAMS=$(IFS=,; echo "${params[*]:-}")
export TRIAL_PARAMS

run_ardour() {
    local mode=$1
    [ "$log_calls" = 1 ] && export VST2_CALL_LOG="$out/calls-$mode.log"
    say "== ardour7-lua $mode"
    timeout 300 ardour7-lua "$here/ardour_plugin_trial.lua" "$mode" > "$out/ardour-$mode.log" 2>&1
    local status=$?
    # Ardour's own chatter (missing MP3 encoder, MIDI buffers) stays in the full log.
    grep -vE 'MP3 .*encoder is not available|new MIDI buffer' "$out/ardour-$mode.log" | tee -a "$log"
    [ $status -eq 0 ] || say "ardour7-lua $mode exited with status $status"
    return $status
}

run_ardour first-start
run_ardour create || { [ -f "$out/exports/processed/export.wav" ] || exit 2; }
run_ardour reload || { [ -f "$out/exports/processed-reloaded/export.wav" ] || exit 2; }

say "== saved plug-in state"
grep -A3 "<$(echo "$type" | tr 'A-Z' 'a-z')" "$out/session/trial.ardour" | tee -a "$log"

# vst2host renders the input Ardour exported with the plug-in bypassed, with the same program
# and parameters, at the session rate and period. Ardour does not restart the plug-in before an
# export (it does after one: mains off and on), so the plug-in has run over silence for some
# periods before the range starts: a few after an earlier export, about a second's worth after
# loading a session. Try lead-ins of whole periods, first on the opening frames only.
host_args=(--rate $rate --block $buffer --quiet)
[ -n "$preset" ] && host_args+=(--program "$preset")
value_flag=--value
[ "$type" = LXVST ] && value_flag=--param
for p in "${params[@]:-}"; do [ -n "$p" ] && host_args+=("$value_flag" "$p"); done
max_periods=${TRIAL_MAX_LEAD_PERIODS:-128}
render_with_lead() {
    local lead=$1
    [ -f "$out/reference-lead-$lead.wav" ] && return 0
    python3 "$here/audio_compare.py" pad "$out/exports/input/export.wav" "$out/input-lead.wav" --frames "$lead"
    "$vst2host" render "$plugin" "$out/input-lead.wav" "$out/reference-lead-$lead.wav" "${host_args[@]}" || exit 2
}
status=0
for export in processed processed-reloaded; do
    matched=0
    for periods in $(seq 0 "$max_periods"); do
        lead=$((periods * buffer))
        render_with_lead $lead
        python3 "$here/audio_compare.py" compare "$out/exports/$export/export.wav" "$out/reference-lead-$lead.wav" \
            --skip-b $lead --frames 4096 > /dev/null || { rm -f "$out/reference-lead-$lead.wav"; continue; }
        if python3 "$here/audio_compare.py" compare "$out/exports/$export/export.wav" "$out/reference-lead-$lead.wav" \
            --skip-b $lead > "$out/compare-$export.txt"; then
            say "== $export: bit-identical to vst2host render after a lead-in of $lead silent frames"
        else
            say "== $export: the opening frames match after a lead-in of $lead silent frames, the rest does not"
            status=1
        fi
        tee -a "$log" < "$out/compare-$export.txt"
        matched=1
        break
    done
    if [ $matched = 0 ]; then
        say "== $export: no lead-in of 0 to $max_periods periods makes it match; against a fresh render:"
        render_with_lead 0
        python3 "$here/audio_compare.py" compare "$out/exports/$export/export.wav" "$out/reference-lead-0.wav" | tee -a "$log"
        status=1
    fi
done
rm -f "$out/input-lead.wav"
exit $status
