#!/usr/bin/env bash
# vornel-merge on 10 station logs of 100,000 beacons each that overlap by
# half (log i holds beacons i * 50,000 to i * 50,000 + 99,999 of one long
# generated run, each after a binary time stamp; 550,000 distinct beacons,
# 450,000 duplicates), whole process: wall time and peak resident memory
# (GNU time), with the report. One warm-up run puts the logs in the page
# cache; then ROUNDS timed runs; prints each and the median.
#
# Usage: scripts/measure-merge.sh BUILD_DIR
# Environment: ROUNDS (default 5, at least 3); TMPDIR where the logs go (about 120 MB,
# removed on exit).
# Needs: bash, GNU time (Debian package time).
set -euo pipefail
# shellcheck source=measure-common.sh
. "$(dirname "$0")/measure-common.sh"

readonly TIME_LIMIT=1.0   # seconds
readonly PEAK_LIMIT_MB=300

[[ $# -eq 1 && $1 != -h && $1 != --help ]] || usage
build=$(folder "$1")
merge=$build/vornel-merge
make_logs=$build/bench/vornel_merge_logs
need_programs "vornel-merge vornel_merge_logs" "$merge" "$make_logs"
need_gnu_time
rounds=$(rounds_from_environment)

work=$(mktemp -d "${TMPDIR:-/tmp}/vornel-merge.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$make_logs" "$work" 10 100000 50000
logs=("$work"/station-*.kss)
echo "machine: $(machine)"
echo "inputs: ${#logs[@]} logs, $(du -cb "${logs[@]}" | tail -1 | cut -f1) bytes"

run() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$merge" --report "$work/report.csv" "$work/merged.kss" "${logs[@]}" \
    >"$work/out" || die "vornel-merge failed: $(cat "$work/out")"
  cat "$work/time"
}
run >/dev/null
tail -2 "$work/out"
timed_rounds "$rounds"
time_median=$(median "${times[@]}")
peak_mb=$(awk -v kib="$(median "${peaks[@]}")" 'BEGIN { printf "%d", kib * 1024 / 1000000 }')
echo "median: $time_median s, peak $peak_mb MB (targets: at most $TIME_LIMIT s and $PEAK_LIMIT_MB MB)"
awk -v t="$time_median" -v l="$TIME_LIMIT" -v p="$peak_mb" -v m="$PEAK_LIMIT_MB" 'BEGIN { exit !(t <= l && p <= m) }' ||
  die "over a target"
