#!/usr/bin/env bash
# The Linux VST 3 bundle in Ardour 7, headless, as a user would use it: Ardour's own scanner
# indexes the bundle, then ardour7-lua (with Ardour's dummy audio backend) puts Veltrana on a
# stereo track after Ardour's sine generator, sets plain values, exports, selects programs 1
# and 0 and exports after each, saves; a second ardour7-lua process opens the session again,
# prints the values Ardour restored and exports once more. The exports' levels and pitches
# are printed at the end (441 Hz in: an octave up on the left, down on the right; program 1
# is silent). A manual check, not part of CI: it needs Debian's ardour package.
#     tools/hosts/ardour_vst3_trial.sh [build/Veltrana.vst3]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
bundle=$(realpath "${1:-$here/../../build/Veltrana.vst3}")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home VELTRANA_SESSION=$home/session
mkdir -p "$home/.vst3" "$home/.config/ardour7"
cp -rp "$bundle" "$home/.vst3/"
# The cache counts only if the module is older than it.
find "$home/.vst3" -exec touch -d "-2 minutes" {} +
cat >"$home/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config><Option name="hide-dummy-backend" value="0"/></Config></Ardour>
XML
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -v "$home/.vst3/Veltrana.vst3" | grep -E 'Found|Class|bus'
quiet() { grep -v -E 'MIDI buffer|Butler|Ignored format|Reasonable Synth|Vamp|direct dispatch'; }
(cd "$home" && timeout 300 ardour7-lua "$here/ardour_vst3_create.lua" 2>&1 | quiet)
(cd "$home" && timeout 300 ardour7-lua "$here/ardour_vst3_reload.lua" 2>&1 | quiet)
python3 - "$VELTRANA_SESSION"/export/*.wav <<'PY'
import math, struct, sys, wave
for path in sys.argv[1:]:
    w = wave.open(path)
    n, ch, rate = w.getnframes(), w.getnchannels(), w.getframerate()
    data = struct.unpack(f"<{n * ch}h", w.readframes(n))
    parts = []
    for c in range(ch):
        s = [x / 32768 for x in data[c::ch]][rate // 2:]
        rms = math.sqrt(sum(x * x for x in s) / len(s))
        crossings = sum(1 for a, b in zip(s, s[1:]) if (a < 0) != (b < 0))
        parts.append(f"channel {c}: RMS {rms:.3f}" + (f", about {crossings / 2 / (len(s) / rate):.0f} Hz" if rms > 0.001 else ""))
    print(f"{path.rsplit('/', 1)[-1]}: {'; '.join(parts)}")
PY
