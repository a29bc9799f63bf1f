#!/usr/bin/env bash
# Runs every vok-sim script that the stand-in's suite ran (recorded with VOK_SIM_RECORD, see
# tests/vok-sim/run.cpp) with the real platform's vok-sim, and compares both outputs line by
# line: standard output, standard error and exit status, a wrapper's address aside. A script
# that asks for what only the stand-in can do is refused there and skipped here; scripts named
# in DIFFERENCES differ for a reason that must stay: shown, not failed.
#   vok_sim_both.sh RECORDED_DIR VOK_SIM [DIFFERENCES]
# Every program started costs much under emulation: past vok-sim, only where an output differs
# as it is.
set -uo pipefail
dir=${1:?recorded scripts}
sim=${2:?vok-sim of the real platform}
known=" "
if [[ -n "${3:-}" ]]; then
    while read -r line; do
        [[ -z "$line" || "$line" == "#"* ]] || known+="$line "
    done <"$3"
fi
[[ -d "$dir" ]] || { echo "no recorded scripts in $dir (scripts/test --real-binder records them)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# matches WANT GOT NAME: whether the two files match, a wrapper's address (the death lines' [0x...])
# aside; when not, their diff. Most match as they are; only the others go through sed.
matches() {
    local want="" got=""
    IFS= read -r -d '' want <"$1"
    IFS= read -r -d '' got <"$2"
    [[ "$want" == "$got" ]] && return 0
    sed -E 's/\[0x[0-9a-f]+\]/[0xPTR]/g' "$1" >"$work/want"
    sed -E 's/\[0x[0-9a-f]+\]/[0xPTR]/g' "$2" >"$work/got"
    cmp -s "$work/want" "$work/got" && return 0
    diff -u --label "$3 (stand-in)" --label "$3 (real)" "$work/want" "$work/got"
    return 1
}

same=0 refused=0 differ=0 other=0 expected=0
for script in "$dir"/*.vok; do
    name="${script##*/}"
    name="${name%.vok}"
    mapfile -t args <"$dir/$name.args"
    if [[ " ${args[*]} " == *" threadtime "* ]]; then
        # Times and thread ids are a run's own.
        other=$((other + 1))
        continue
    fi
    "$sim" --script "$script" "${args[@]}" </dev/null >"$work/out" 2>"$work/err"
    echo "$?" >"$work/status"
    IFS= read -r -d '' err <"$work/err"
    if [[ "$err" == *"runs only on the stand-in"* ]]; then
        refused=$((refused + 1))
        continue
    fi
    failed=0
    for part in out err status; do
        matches "$dir/$name.$part" "$work/$part" "$name.$part" || failed=1
    done
    if [[ "$failed" == 1 && "$known" == *" $name "* ]]; then
        echo "($name differs as listed)"
        expected=$((expected + 1))
    elif [[ "$failed" == 1 ]]; then
        differ=$((differ + 1))
    else
        same=$((same + 1))
    fi
done
echo "vok-sim on both stacks: $same the same, $differ different, $expected different as" \
    "listed, $refused refused by the real stack, $other not comparable (threadtime)"
[[ "$differ" == 0 && "$same" -gt 0 ]]
