#!/usr/bin/env bash
# vornel-report on one generated log of 1,000,000 beacons (vornel-genlog,
# passes of 120 beacons) with limits on three channels, whole process:
# wall time and peak resident memory (GNU time). The report holds three
# channel pages; each plot is thinned to the page's width as the chart
# window thins it to the screen's. One warm-up run puts the log in the
# page cache; then ROUNDS timed runs; prints each and the median.
#
# Usage: scripts/measure-report.sh BUILD_DIR
# Environment: ROUNDS (default 5, at least 3); TMPDIR where the log goes (about
# 70 MB, removed on exit).
# Needs: bash, GNU time (Debian package time).
set -euo pipefail
# shellcheck source=measure-common.sh
. "$(dirname "$0")/measure-common.sh"

readonly TIME_LIMIT=3.0  # seconds

[[ $# -eq 1 && $1 != -h && $1 != --help ]] || usage
build=$(folder "$1")
report=$build/vornel-report
genlog=$build/vornel-genlog
need_programs "vornel-report vornel-genlog" "$report" "$genlog"
need_gnu_time
rounds=$(rounds_from_environment)

work=$(mktemp -d "${TMPDIR:-/tmp}/vornel-report.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$genlog" --beacons 1000000 --start 1796083200 "$work/million.kss" >/dev/null
cat >"$work/limits.ini" <<'LIMITS'
[Batt Voltage]
warn_low=7.4
crit_low=7.2
[Battery Temperature]
warn_high=30
crit_high=35
[TRX Temperature]
warn_high=40
crit_high=45
LIMITS
echo "machine: $(machine)"
echo "input: $(stat -c %s "$work/million.kss") bytes"

run() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$report" --limits "$work/limits.ini" --out "$work/report.pdf" \
    "$work/million.kss" >"$work/out" 2>&1 || die "vornel-report failed: $(cat "$work/out")"
  cat "$work/time"
}
run >/dev/null
echo "report: $(stat -c %s "$work/report.pdf") bytes"
timed_rounds "$rounds"
time_median=$(median "${times[@]}")
echo "median: $time_median s, peak $(($(median "${peaks[@]}") / 1024)) MiB (target: at most $TIME_LIMIT s)"
awk -v t="$time_median" -v l="$TIME_LIMIT" 'BEGIN { exit !(t <= l) }' || die "over the target"
