#!/usr/bin/env bash
# The chart window on a million records (build/bench/vornel_chart_start,
# offscreen platform), whole processes in turn round by round:
#   - with the chart window: opening it (View > Chart window until painted),
#     a zoom step and a pan step with repaint (medians of 20 each), the
#     statistics of the visible range (median of 20), every pass found anew
#     as a change of the gap does (median of 20), three channels shown;
#   - the same program without the chart window (--baseline): the log opened
#     in the main window only. Peak memory of both from GNU time; their
#     difference is the chart window's own.
# The log comes from vornel-genlog with a time stamp before every tenth
# beacon. Prints medians and the targets.
#
# Usage: scripts/measure-chart.sh BUILD_DIR
# Environment: ROUNDS (default 5, at least 3); TMPDIR where the log goes
# (about 40 MB, removed on exit).
# Needs: bash, awk, GNU time (Debian package time).
set -euo pipefail
# shellcheck source=measure-common.sh
. "$(dirname "$0")/measure-common.sh"

readonly BEACONS=1000000
readonly OPEN_LIMIT_MS=300
readonly STEP_LIMIT_MS=30
readonly STATS_LIMIT_MS=20
readonly PASSES_LIMIT_MS=50
readonly MEMORY_LIMIT_MB=150

[[ $# -eq 1 && $1 != -h && $1 != --help ]] || usage
build=$(folder "$1")
start=$build/bench/vornel_chart_start
genlog=$build/vornel-genlog
need_programs "vornel_chart_start vornel-genlog" "$start" "$genlog"
need_gnu_time
rounds=$(rounds_from_environment)
export LC_ALL=C QT_QPA_PLATFORM=offscreen

work=$(mktemp -d "${TMPDIR:-/tmp}/measure-chart.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$genlog" --stamp-every 10 --beacons "$BEACONS" "$work/log.kss" >/dev/null

# Prints the program's line followed by peak_kb=<GNU time's maximum RSS>.
run() {
  /usr/bin/time -f 'peak_kb=%M' -o "$work/time" "$start" "$@" "$work/log.kss" 2>/dev/null | tail -n 1 | tr '\n' ' '
  cat "$work/time"
}

run >/dev/null || true  # warm-up: the log in the page cache
: >"$work/chart"
: >"$work/baseline"
for ((round = 1; round <= rounds; ++round)); do
  run >>"$work/chart"
  run --baseline >>"$work/baseline"
done

# The median of the values of KEY=value words in FILE.
median_of() {  # FILE KEY
  # shellcheck disable=SC2046  # the values split into words
  median $(tr ' ' '\n' <"$1" | awk -F= -v key="$2" '$1 == key { print $2 }')
}

open=$(median_of "$work/chart" open_ms)
zoom=$(median_of "$work/chart" zoom_ms)
pan=$(median_of "$work/chart" pan_ms)
stats=$(median_of "$work/chart" stats_ms)
passes=$(median_of "$work/chart" passes_ms)
peak=$(median_of "$work/chart" peak_kb)
base=$(median_of "$work/baseline" peak_kb)
echo "machine: $(machine); $rounds rounds"
awk -v o="$open" -v z="$zoom" -v p="$pan" -v s="$stats" -v ps="$passes" -v peak="$peak" -v base="$base" \
  -v lo="$OPEN_LIMIT_MS" -v ls="$STEP_LIMIT_MS" -v lst="$STATS_LIMIT_MS" -v lp="$PASSES_LIMIT_MS" \
  -v lm="$MEMORY_LIMIT_MB" 'BEGIN {
  printf "open the chart window       %7.1f ms  (target <= %d ms)\n", o, lo
  printf "zoom step, repaint included %7.1f ms  (target <= %d ms)\n", z, ls
  printf "pan step, repaint included  %7.1f ms  (target <= %d ms)\n", p, ls
  printf "statistics, visible range   %7.1f ms  (target <= %d ms)\n", s, lst
  printf "passes, every timed record  %7.1f ms  (target <= %d ms)\n", ps, lp
  printf "peak memory %.1f MB, without the chart window %.1f MB: the window %.1f MB (target < %d MB)\n",
         peak / 1024, base / 1024, (peak - base) / 1024, lm
}'
