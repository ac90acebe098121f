#!/usr/bin/env bash
# Tries a VST 2 plug-in in Audacity 3.2 as a user would, on a private Xvfb: Audacity scans
# ~/.vst at its first start; the trial then sets the effect's current settings (what the
# effect's dialog leaves behind), imports a file, applies the effect, exports 32-bit float
# WAV through mod-script-pipe, applies a factory preset (a program) the same way, and
# compares each export with vst2host's render of the same input and settings. Not part of CI
# (Audacity is too heavy); run by hand on a machine with Debian's audacity package.
#
#   tools/hosts/audacity_trial.sh [--plugin FILE] [--input WAV] [--param NAME=V]...
#                                 [--out DIR] [--log-calls]
#
# --param takes the plug-in's parameter name and a normalised value, as Audacity stores them
# (and vst2host --param accepts the same). --input defaults to vst2host demo's test signal.
# --log-calls puts tools/hosts/vst2_call_log.c in front of the plug-in (DIR/exports/calls.log).
# Known on Audacity 3.2.4 under Xvfb: the second start (the one that applies the settings)
# has not answered Import2 within 120 s in our trials, for a reason not yet found (no
# recovery entry is left); the first start applies the effect with its factory defaults.
# Audacity's script pipes are per user (/tmp/audacity_script_pipe.*.UID): the trial runs
# Audacity as a user of its own (uid 61234, or AUDACITY_TRIAL_UID), so that it never talks to
# another scripted Audacity on the machine, and holds /tmp/audacity-trial.lock while it runs. Exit status: 0 when every export matches, 1 when one
# does not, 2 when Audacity failed.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
plugin="$root/build/Veltrana.so"
input=""
params=()
out=/tmp/veltrana-audacity-trial
log_calls=0
vst2host="$root/build/host/vst2host"
module=/usr/lib/audacity/modules/mod-script-pipe.so
uid=${AUDACITY_TRIAL_UID:-61234}

while [ $# -gt 0 ]; do
    case "$1" in
        --plugin) plugin=$(realpath "$2"); shift 2 ;;
        --input) input=$(realpath "$2"); shift 2 ;;
        --param) params+=("$2"); shift 2 ;;
        --out) out=$2; shift 2 ;;
        --log-calls) log_calls=1; shift ;;
        *) echo "usage: $0 [--plugin FILE] [--input WAV] [--param NAME=V]... [--out DIR] [--log-calls]" >&2; exit 64 ;;
    esac
done

command -v audacity >/dev/null || { echo "audacity not found (apt-get install audacity)" >&2; exit 2; }
command -v xvfb-run >/dev/null || { echo "xvfb-run not found (apt-get install xvfb)" >&2; exit 2; }
exec 9> /tmp/audacity-trial.lock
flock -w 600 9 || { echo "another scripted Audacity holds /tmp/audacity-trial.lock" >&2; exit 2; }

rm -rf "$out"
mkdir -p "$out/home/.vst" "$out/home/.config/audacity" "$out/exports"
export HOME="$out/home"
log="$out/trial.log"
: > "$log"
say() { echo "$*" | tee -a "$log"; }
pipe() { timeout 300 python3 "$here/audacity_pipe.py" --uid "$uid" --timeout 120 "$@" 2>&1 | tee -a "$log"; }

if [ -z "$input" ]; then
    "$vst2host" demo "$plugin" --out "$out/demo" --quiet > /dev/null || exit 2
    input="$out/demo/input.wav"
fi
name=$(basename "$plugin")
if [ "$log_calls" = 1 ]; then
    cc -shared -fPIC -O1 -o "$HOME/.vst/$name" "$here/vst2_call_log.c" -ldl -lpthread || exit 2
    export VST2_CALL_LOG_TARGET="$plugin" VST2_CALL_LOG="$out/exports/calls.log"
else
    cp "$plugin" "$HOME/.vst/"
fi

# The scripting module on without asking (its status is kept beside the module's path and
# time, and a changed time asks again); WAV exports as 32-bit float.
cat > "$HOME/.config/audacity/audacity.cfg" <<EOF
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
EOF

start_audacity() {
    say "== audacity, $1 (uid $uid)"
    chown -R "$uid:$uid" "$HOME" "$out/exports"
    # Pipes left by an Audacity that was ended: a writer would wait on them for ever while the
    # new Audacity makes its own.
    rm -f "/tmp/audacity_script_pipe.to.$uid" "/tmp/audacity_script_pipe.from.$uid"
    # An Audacity that was ended leaves its unsaved project listed, and the next start would
    # wait in its recovery dialog.
    [ -f "$HOME/.config/audacity/audacity.cfg" ] && python3 - "$HOME/.config/audacity/audacity.cfg" <<'EOF3'
import re, sys
text = open(sys.argv[1]).read()
open(sys.argv[1], "w").write(re.sub(r"^\[ActiveProjects\]\n(?:[^\[].*\n)*", "", text, flags=re.M))
EOF3
    setpriv --reuid="$uid" --regid="$uid" --clear-groups \
        xvfb-run -a -s "-screen 0 1280x1024x24" audacity > "$out/audacity-$1.log" 2>&1 &
    audacity_job=$!
}
# Exit: answers OK but leaves Audacity running under Xvfb: end it (and with it xvfb-run).
stop_audacity() {
    kill "$(pgrep -P "$audacity_job" -x audacity)" 2>/dev/null
    wait "$audacity_job"
    say "audacity ended (status $?)"
}
effect=${name%.so}
unique_id=$("$vst2host" info "$plugin" --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["uniqueIDValue"])')

# First start: Audacity registers what it finds in ~/.vst and stores the effect's factory
# defaults as its current settings.
start_audacity first-start
pipe 'GetInfo: Type=Commands Format=Brief' > "$out/commands.txt"
say "== the effect among Audacity's commands"
grep -i "\"$effect\"" "$out/commands.txt" | tee -a "$log"
pipe "Help: Command=$effect"
stop_audacity
say "== registry entry"
grep -B2 -A12 "^Path=$HOME/.vst/$name" "$HOME/.config/audacity/pluginregistry.cfg" | tee -a "$log"

# What the effect's dialog leaves behind when the user sets the values: its current settings.
python3 - "$HOME/.config/audacity/pluginsettings.cfg" "$unique_id" "${params[@]:-}" <<'EOF2' | tee -a "$log" || exit 2
import re, sys
path, unique_id, pairs = sys.argv[1], sys.argv[2], [p for p in sys.argv[3:] if p]
text = open(path).read()
pattern = r"^\[pluginsettings/base64\\:[^\]]+/private/CurrentSettings\]\nUniqueID=" + unique_id + r"\n(?:[^\[].*\n)*"
m = re.search(pattern, text, re.M)
if not m:
    sys.exit(f"no current settings for unique ID {unique_id} in {path}")
block = m.group(0)
line = re.search(r"^Parameters=(.*)$", block, re.M)
values = dict(re.findall(r'(\w+)="([^"]*)"', line.group(1)))
for pair in pairs:
    name, value = pair.split("=", 1)
    if name not in values:
        sys.exit(f"no parameter {name} among {sorted(values)}")
    values[name] = value
new_line = "Parameters=" + " ".join(f'{k}="{v}"' for k, v in sorted(values.items()))
open(path, "w").write(text[:m.start()] + block.replace(line.group(0), new_line) + text[m.end():])
print(f"current settings: {new_line}")
EOF2

start_audacity trial
pipe "Import2: Filename=$input" "SelectAll:" "$effect:" "Export2: Filename=$out/exports/current-settings.wav NumChannels=2"
# A program through the preset syntax; every program of ours is named "Init".
say "== factory preset (program) by name, 60 s at most"
timeout 90 python3 "$here/audacity_pipe.py" --uid "$uid" --timeout 60 "Undo:" "SelectAll:" \
    "$effect: Use_Preset=\"Factory Preset:Init\"" \
    "Export2: Filename=$out/exports/factory-preset-init.wav NumChannels=2" 2>&1 | tee -a "$log"
stop_audacity
say "== settings Audacity kept"
grep -A4 "^\[pluginsettings/base64.*/private/" "$HOME/.config/audacity/pluginsettings.cfg" | grep -B1 -A3 "UniqueID=$unique_id" | tee -a "$log"

rate=$(python3 "$here/audio_compare.py" info "$input" | sed -n 's/.*, \([0-9]*\) Hz.*/\1/p')
host_args=(--rate "$rate" --quiet)
for p in "${params[@]:-}"; do [ -n "$p" ] && host_args+=(--param "$p"); done
"$vst2host" render "$plugin" "$input" "$out/reference-settings.wav" "${host_args[@]}" || exit 2
"$vst2host" render "$plugin" "$input" "$out/reference-program-0.wav" --rate "$rate" --program 0 --quiet || exit 2
status=0
check() {
    say "== $1 against $2"
    [ -f "$out/exports/$1.wav" ] || { say "no $1.wav: Audacity did not export it"; status=1; return; }
    python3 "$here/audio_compare.py" compare "$out/exports/$1.wav" "$out/$2.wav" | tee -a "$log"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
}
check current-settings reference-settings
check factory-preset-init reference-program-0
exit $status
