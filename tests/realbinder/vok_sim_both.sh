#!/usr/bin/env bash
# Runs every vok-sim script that the stand-in's suite ran (recorded with VOK_SIM_RECORD, see
# tests/vok-sim/run.cpp) with the real platform's vok-sim, and compares both outputs line by
# line: standard output, standard error and exit status, a pointer's value aside. A script that
# asks for what only the stand-in can do is refused there and skipped here.
# Scripts named in DIFFERENCES differ for a reason that must stay: shown, not failed.
#   vok_sim_both.sh RECORDED_DIR VOK_SIM [DIFFERENCES]
set -uo pipefail
dir=${1:?recorded scripts}
sim=${2:?vok-sim of the real platform}
known=()
if [[ -n "${3:-}" ]]; then
    while read -r line; do
        [[ -z "$line" || "$line" == "#"* ]] || known+=("$line")
    done <"$3"
fi
[[ -d "$dir" ]] || { echo "no recorded scripts in $dir (scripts/test --real-binder records them)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A wrapper's address, as the death lines show it, differs from run to run and stack to stack.
normal() { sed -E 's/\[0x[0-9a-f]+\]/[0xPTR]/g' "$1"; }
same=0 refused=0 differ=0 other=0 expected=0
for script in "$dir"/*.vok; do
    name="$(basename "$script" .vok)"
    mapfile -t args <"$dir/$name.args"
    if [[ " ${args[*]} " == *" threadtime "* ]]; then
        # Times and thread ids are a run's own.
        other=$((other + 1))
        continue
    fi
    "$sim" --script "$script" "${args[@]}" </dev/null >"$work/out" 2>"$work/err"
    echo "$?" >"$work/status"
    if grep -q "runs only on the stand-in" "$work/err"; then
        refused=$((refused + 1))
        continue
    fi
    failed=0
    for part in out err status; do
        normal "$dir/$name.$part" >"$work/expected"
        normal "$work/$part" >"$work/got"
        if ! diff -u --label "$name.$part (stand-in)" --label "$name.$part (real)" \
                "$work/expected" "$work/got" >"$work/diff"; then
            cat "$work/diff"
            failed=1
        fi
    done
    if [[ "$failed" == 1 && " ${known[*]} " == *" $name "* ]]; then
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
