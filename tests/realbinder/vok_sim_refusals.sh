#!/usr/bin/env bash
# What only the stand-in can do, asked of vok-sim on the real stack: each is refused with its
# reason, naming the stand-in, and the script stops there with status 2.
#   vok_sim_refusals.sh VOK_SIM
set -uo pipefail
sim=${1:?vok-sim of the real platform}
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
hold="hold runs only on the stand-in: Android 14's binder delivers a death notification as soon as the process is gone"
failed=0
check() {
    local script=$1 expected=$2
    printf '%s\n' "$script" >"$work/script.vok"
    "$sim" --script "$work/script.vok" --time-scale 0 </dev/null >"$work/out" 2>"$work/err"
    local status=$?
    if [[ "$status" != 2 || "$(cat "$work/err")" != "$expected" || -s "$work/out" ]]; then
        echo "FAIL: $script"
        echo "  status $status, standard error: $(cat "$work/err")"
        echo "  expected: $expected"
        failed=1
    fi
}
check "device kill ao hold" "! 1: $hold"
check "device kill druvo on sendCommonData hold" "! 1: $hold"
check "device release" "! 1: device release runs only on the stand-in: Android 14's binder holds no death notification back"
check "device kill motion at-link" "! 1: at-link runs only on the stand-in: nothing outside the library can stop it between its interface check and its death link"
for command in "device kill ao stale 1" "device restart face stale 0"; do
    check "$command" "! 1: stale runs only on the stand-in: servicemanager hands out no binder of a death it has been told of"
done
# A refusal is no malformed command: the usage does not follow.
check "device kill ao at-link hold" "! 1: at-link runs only on the stand-in: nothing outside the library can stop it between its interface check and its death link"
"$sim" --trace --script /dev/null </dev/null >"$work/out" 2>"$work/err"
status=$?
if [[ "$status" != 2 || "$(cat "$work/err")" != "vok-sim: --trace runs only on the stand-in: it shows the stand-in's own platform calls" ]]; then
    echo "FAIL: --trace: status $status, standard error: $(cat "$work/err")"
    failed=1
fi
exit "$failed"
