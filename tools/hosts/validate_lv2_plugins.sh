#!/usr/bin/env bash
# Runs `veltrana-host validate` on every LV2 plug-in lv2ls lists (the system's and Veltrana's
# own bundle in build/lv2-bundles), each in its own process with a time limit, and prints one
# line per plug-in (its package, the verdict and the first failed or warned check), then the
# pass/warn/fail totals per package (the Debian package that owns the bundle, `dpkg -S`;
# "(build)" for ours, "(none)" for a bundle no package owns). Not part of CI: it judges the
# installed third-party plug-ins, not our code; run it by hand to repeat the trial.
#
#   tools/hosts/validate_lv2_plugins.sh [STRICTNESS] [URI-PATTERN]
#
# STRICTNESS (default 5) is validate's --strictness; URI-PATTERN (an extended regular
# expression, default every URI) picks the plug-ins. Environment: VALIDATE_TIMEOUT (seconds
# per plug-in, default 300), VALIDATE_JOBS (plug-ins at once, default 4), VALIDATE_LOGS (a
# folder that keeps each plug-in's full output, default a temporary one that is removed),
# HOST (the veltrana-host to run, default build/host/veltrana-host), OWN_BUNDLES (the folder
# of Veltrana's bundle, default build/lv2-bundles).
#
# A plug-in passes with no failed and no warned check, warns with warned checks only, and
# fails with a failed check, an exit status other than 0 or 1, a crash or the time limit.
# Exit status: 0 when Veltrana's own bundle passed (or is not built), 1 otherwise.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
strictness=${1:-5}
pattern=${2:-.}
host=${HOST:-$root/build/host/veltrana-host}
timeout_seconds=${VALIDATE_TIMEOUT:-300}
jobs=${VALIDATE_JOBS:-4}
own_bundles=${OWN_BUNDLES:-$root/build/lv2-bundles}

if [ ! -x "$host" ]; then
    echo "validate_lv2_plugins: no $host (build first: cmake --build --preset default)" >&2
    exit 2
fi
for tool in lv2ls lv2info timeout dpkg; do
    command -v "$tool" >/dev/null || { echo "validate_lv2_plugins: $tool is missing" >&2; exit 2; }
done

export LV2_PATH="${LV2_PATH:-$HOME/.lv2:/usr/local/lib/lv2:/usr/lib/lv2}:$own_bundles"
logs=${VALIDATE_LOGS:-}
if [ -z "$logs" ]; then
    logs=$(mktemp -d)
    trap 'rm -rf "$logs"' EXIT
fi
mkdir -p "$logs"

# One plug-in: its verdict line "PACKAGE<TAB>VERDICT<TAB>URI<TAB>WHY" on standard output.
validate_one() {
    local uri=$1 log bundle package status verdict why
    log="$logs/$(printf '%s' "$uri" | tr -c 'A-Za-z0-9._-' '_').log"
    bundle=$(lv2info "$uri" 2>/dev/null | sed -n 's|^[[:space:]]*Bundle:[[:space:]]*file://||p' | head -n 1)
    bundle=${bundle%/}
    if [ "${bundle#"$own_bundles"/}" != "$bundle" ]; then
        package="(build)"
    else
        package=$(dpkg -S "$bundle" 2>/dev/null | head -n 1 | cut -d: -f1)
        package=${package:-(none)}
    fi
    timeout --kill-after=10 "$timeout_seconds" "$host" validate "$uri" --strictness "$strictness" >"$log" 2>&1
    status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        verdict=fail why="timed out after ${timeout_seconds} s"
    elif [ "$status" -gt 1 ]; then
        verdict=fail why="exit status $status: $(tail -n 1 "$log")"
    elif grep -q '^failed ' "$log"; then
        verdict=fail why=$(grep -m 1 '^failed ' "$log" | sed 's/^failed *//')
    elif grep -q '^warned ' "$log"; then
        verdict=warn why=$(grep -m 1 '^warned ' "$log" | sed 's/^warned *//')
    else
        verdict=pass why=""
    fi
    printf '%s\t%s\t%s\t%s\n' "$package" "$verdict" "$uri" "$why"
}
export -f validate_one
export host strictness timeout_seconds logs own_bundles

results=$(lv2ls | grep -E -- "$pattern" | sort -u |
    xargs -r -P "$jobs" -I{} bash -c 'validate_one "$1"' _ {} | sort -t $'\t' -k1,1 -k3,3)
if [ -z "$results" ]; then
    echo "validate_lv2_plugins: no LV2 plug-in matches $pattern" >&2
    exit 2
fi

printf '%s\n' "$results" | awk -F '\t' '{ printf "%-4s  %-18s %s%s\n", $2, $1, $3, ($4 == "" ? "" : "  (" $4 ")") }'
echo
echo "strictness $strictness: per package, passed / warned / failed"
printf '%s\n' "$results" | awk -F '\t' '
    { packages[$1] = 1; count[$1, $2]++; total[$2]++ }
    END {
        for (p in packages)
            printf "  %-22s %4d plug-ins: %4d passed, %4d warned, %4d failed\n", p,
                   count[p, "pass"] + count[p, "warn"] + count[p, "fail"],
                   count[p, "pass"], count[p, "warn"], count[p, "fail"] | "sort"
        close("sort")
        printf "  %-22s %4d plug-ins: %4d passed, %4d warned, %4d failed\n", "all",
               total["pass"] + total["warn"] + total["fail"], total["pass"], total["warn"], total["fail"]
    }'

if printf '%s\n' "$results" | awk -F '\t' '$1 == "(build)" && $2 != "pass" { bad = 1 } END { exit !bad }'; then
    exit 1
fi
exit 0
