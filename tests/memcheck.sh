#!/usr/bin/env bash
# valgrind memcheck over whole sessions of the built program, with piped
# input: each must end with its expected status, with no memcheck error,
# and with every heap block freed (tickets still in the list when the user
# leaves included).
#
# Usage: tests/memcheck.sh PROGRAM
# PROGRAM linked with the shared C++ runtime (-DESE1_STATIC_RUNTIME=OFF):
# valgrind frees libstdc++'s own memory at exit (its emergency exception
# pool) only there, and would count it as still reachable otherwise.
# Prints valgrind's summary lines for each session, then "N passed, N failed".
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 PROGRAM" >&2
    exit 2
fi
program=$1
command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0

mario=$'Mario Rossi\n100\r20.5\rFCO\n1\r2\r2027\r9\r5\rLIN\n10\r2\r2027\r18\r30\r '
anna=$'D\'Angelo Anna\n999999\r1\rmxp\n31\r12\r2026\r23\r59\rJFK\n1\r13\r0\r99\r0\r '

# session NAME EXPECTED_STATUS SCRIPT [OUTPUT]
session() {
    local name=$1 expected=$2 script=$3 output=${4:-/dev/null}
    local log="$work/$name.log"
    printf '%s' "$script" >"$work/$name.in"
    local status=0
    valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
        --errors-for-leak-kinds=all --track-origins=yes --log-file="$log" \
        "$program" <"$work/$name.in" >"$output" 2>/dev/null || status=$?
    local errors usage freed
    errors=$(grep -m1 'ERROR SUMMARY' "$log" | sed 's/^==[0-9]*== //')
    usage=$(grep -m1 'total heap usage' "$log" | sed 's/^==[0-9]*== *//')
    freed=$(grep -m1 'All heap blocks were freed' "$log" | sed 's/^==[0-9]*== //' || true)
    echo "memcheck $name: exit $status"
    echo "    $usage"
    echo "    ${freed:-NOT every heap block was freed}"
    echo "    $errors"
    if [ "$status" = "$expected" ] && [[ $errors == "ERROR SUMMARY: 0 errors"* ]] && [ -n "$freed" ]; then
        passed=$((passed + 1))
    else
        echo "memcheck $name: FAILED (expected exit $expected, no error, every block freed); valgrind said:"
        sed 's/^/    /' "$log"
        failed=$((failed + 1))
    fi
}

session leave_with_e_two_tickets_in_the_list 0 "a${mario}a${anna}e"
session end_of_input_at_the_menu_two_tickets_in_the_list 0 "a${mario}a${anna}"
session list_then_remove_down_to_empty 0 "a${mario}a${anna}v  xdxdxdxvxe"
session refusals_keys_and_escapes_then_leave 0 \
    $'aLuigi2\n\nMario Rossi\n0\r-1\r1.2.3\x7f\x7f\r100\r20.5\rROMA\nFCO\n1\r2\r2027\r2147483647\r9\r5\rLIN\n10\r2\r2027\r18\r30\r \x1b[A\x1b\xc3\xa8qv xe'
session end_of_input_in_the_dialogue_is_status_1 1 "a${mario}a"$'D\'Angelo Anna\n999999\r1\rmxp\n31\r12'
session write_error_with_tickets_is_status_1 1 "a${mario}a${anna}v  xe" /dev/full

echo "memcheck: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
