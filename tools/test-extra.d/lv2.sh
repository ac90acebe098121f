#!/usr/bin/env bash
# The LV2 bundle checked with Debian's own tools, independent of ours: its Turtle against the
# LV2 schemas (sord_validate; only complaints about our statements count), lv2info loading it
# without a word on standard error and listing the ports as the bundle means them, and
# lv2apply rendering through it a setting the VST 2 plug-in also reaches, equal to the VST 2
# render sample for sample; vst2host's LV2 back end renders the same.
# Skips, successfully, on a machine without the LV2 tools.
set -euo pipefail
cd "$(dirname "$0")/../.."

say() { echo "lv2: $*"; }
fail() { echo "lv2: FAILED: $*" >&2; exit 1; }

for tool in sord_validate lv2info lv2apply; do
    command -v "$tool" >/dev/null || { say "skipped: $tool missing (packages sordi, lilv-utils)"; exit 0; }
done
cmake --build --preset default -j 6 --target veltrana_lv2_bundle VeltranaVst2 vst2host >/dev/null
bundles=$PWD/build/lv2-bundles
bundle=$bundles/Veltrana.lv2
[ -f "$bundle/manifest.ttl" ] || fail "no bundle at $bundle (configured with VELTRANA_LV2=OFF?)"
uri=urn:kelvaro:veltrana
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 1. The Turtle against every schema lv2-dev installs. The schemas' own manifests are left
#    out: they only say where the schemas are. A complaint counts when it names one of our
#    URIs or files.
mapfile -t schemas < <(dpkg -L lv2-dev | grep '\.ttl$' | grep -v '/manifest\.ttl$')
sord_validate -l "${schemas[@]}" "$bundle"/*.ttl >"$work/validate.txt" 2>&1 || true
if grep -E "urn:kelvaro|$bundle" "$work/validate.txt" >"$work/ours.txt"; then
    cat "$work/ours.txt" >&2
    fail "sord_validate complains about the bundle's statements"
fi
say "sord_validate: no complaint about the bundle ($(grep -c . "$work/validate.txt") lines in all)"

# 2. lv2info: silent on standard error, and the ports in order with their ranges.
export LV2_PATH=$bundles:/usr/lib/lv2
lv2info "$uri" >"$work/info.txt" 2>"$work/info.err"
if [ -s "$work/info.err" ]; then
    cat "$work/info.err" >&2
    fail "lv2info warned"
fi
grep -q 'Class: *Pitch Shifter Plugin' "$work/info.txt" || fail "lv2info: not a pitch shifter"
grep -q 'Author: *Kelvaro' "$work/info.txt" || fail "lv2info: no author"
# symbol minimum maximum default, as lv2info prints them (audio ports have no range).
ports=$(awk '
    /^\tPort [0-9]+:/ { if (symbol != "") print symbol, min, max, def; symbol = ""; min = max = def = "-" }
    /Symbol:/ { symbol = $2 }
    /Minimum:/ { min = $2 }
    /Maximum:/ { max = $2 }
    /Default:/ { def = $2 }
    END { if (symbol != "") print symbol, min, max, def }' "$work/info.txt")
expected="in_l - - -
in_r - - -
out_l - - -
out_r - - -
num_voices 0.000000 8.000000 2.000000
grain_size 1.000000 300.000000 30.900000
window 1.000000 2.000000 1.000000
coarse -24.000000 24.000000 0.000000
fine -100.000000 100.000000 0.000000
feedback -100.000000 100.000000 0.000000
dry_wet 0.000000 100.000000 100.000000
spread 0.000000 1.000000 1.000000"
if [ "$ports" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$ports") >&2 || true
    fail "lv2info shows other ports than the bundle means"
fi
for preset in "Init" "Detune: wide chorus" "Octave up with feedback" "Cluster of eight voices" "Fifth down"; do
    grep -qF "$preset" "$work/info.txt" || fail "lv2info: no preset '$preset'"
done
say "lv2info: silent, 12 ports as meant, 5 presets"

# 3. One setting both formats reach exactly: through lv2apply and through the VST 2 plug-in
#    with the matching normalised values (Coarse 7 is floor(0.65 * 48 - 24)), and through
#    vst2host's LV2 back end.
host=build/host/vst2host
"$host" demo build/Veltrana.so --out "$work/demo" --quiet
input=$work/demo/input.wav
lv2apply -i "$input" -o "$work/lv2apply.wav" -c num_voices 4 -c grain_size 150.5 -c window 2 -c coarse 7 \
    -c fine 12.5 -c feedback 50 -c dry_wet 50 -c spread 0.5 "$uri"
"$host" render build/Veltrana.so "$input" "$work/vst2.wav" --tail 0 --quiet --param NumVoices=0.5 \
    --param GrainSize=0.5 --param Window=0.11111111 --param Coarse=0.65 --param Fine=0.5625 \
    --param Feedback=0.75 --param DryWet=0.5 --param Spread=0.5
"$host" render "$bundle" "$input" "$work/lv2host.wav" --tail 0 --quiet --value NumVoices=4 \
    --value GrainSize=150.5 --value Window=2 --value Coarse=7 --value Fine=12.5 --value Feedback=50 \
    --value DryWet=50 --value Spread=0.5
compare() { python3 tests/windows/compare_audio.py "$1" "$2" --max-ulps 0 | sed 's/^/lv2: /'; }
compare "$work/vst2.wav" "$work/lv2apply.wav" || fail "lv2apply's render differs from the VST 2 render"
compare "$work/vst2.wav" "$work/lv2host.wav" || fail "vst2host's LV2 render differs from the VST 2 render"
# A different setting must give a different file, or the comparison proves nothing.
lv2apply -i "$input" -o "$work/other.wav" -c coarse 5 "$uri"
if compare "$work/lv2apply.wav" "$work/other.wav" >/dev/null; then
    fail "the settings make no difference to the output"
fi
say "lv2apply and vst2host's LV2 back end render bit for bit what the VST 2 plug-in renders"
