#!/usr/bin/env bash
# How the window scales, from the start of the process until the whole chart
# stands (build/bench/vornel_window_start, offscreen platform):
#   1. one log of 10,000,000 beacons in the page cache: time to the chart,
#      the longest the event loop went without running while it decoded (a
#      10 ms heartbeat), and the peak resident memory (GNU time);
#   2. 1,000 logs of 1,000 beacons against the same bytes as one log (the
#      1,000 files concatenated in name order), in turn round by round.
# The logs come from vornel-genlog with a time stamp before every tenth
# beacon and a frame of another station per ten. Prints medians, the ratios
# round by round, and the targets.
#
# Usage: scripts/measure-window.sh BUILD_DIR
# Environment: ROUNDS runs of each case (default 5, at least 3); TMPDIR where
# the logs go (about 1.3 GB, removed on exit).
# Needs: bash, awk, GNU time (Debian package time), timeout.
set -euo pipefail
# shellcheck source=measure-common.sh
. "$(dirname "$0")/measure-common.sh"

readonly LARGE=10000000
readonly PARTS=1000
readonly PART_BEACONS=1000
readonly RUN_LIMIT=300
readonly CHART_LIMIT_MS=2000
readonly PEAK_LIMIT_MB=600
readonly GAP_LIMIT_MS=100
readonly PARTS_FACTOR=1.5

[[ $# -eq 1 && $1 != -h && $1 != --help ]] || usage
build=$(folder "$1")
start=$build/bench/vornel_window_start
genlog=$build/vornel-genlog
need_programs "vornel_window_start vornel-genlog" "$start" "$genlog"
need_gnu_time
rounds=$(rounds_from_environment)
export LC_ALL=C QT_QPA_PLATFORM=offscreen
began=$SECONDS

work=$(mktemp -d "${TMPDIR:-/tmp}/measure-window.XXXXXX")
trap 'rm -rf "$work"' EXIT
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
((free_kib > 1500 * 1024)) || die "$work has $((free_kib / 1024)) MiB free, needs 1500 MiB: set TMPDIR"

"$genlog" --stamp-every 10 --beacons "$LARGE" "$work/large.kss" >/dev/null
mkdir "$work/parts"
for ((i = 1; i <= PARTS; ++i)); do
  printf -v name 'part-%04d.kss' "$i"
  "$genlog" --stamp-every 10 --beacons "$PART_BEACONS" --seed "$i" "$work/parts/$name" >/dev/null
done
cat "$work"/parts/part-*.kss >"$work/one.kss"
parts=("$work"/parts/part-*.kss)

# run LOG...: one start of the window; sets chart_ms, gap_ms, records, peak_mb.
run() {
  local line status=0
  timeout "$RUN_LIMIT" /usr/bin/time -f '%M' -o "$work/peak.txt" "$start" "$@" \
    >"$work/out.txt" 2>"$work/err.txt" || status=$?
  ((status == 0)) || { cat "$work/err.txt" >&2; die "the window failed (exit $status) on $1 ..."; }
  line=$(grep '^chart_ms=' "$work/out.txt") || die "no figures from the window on $1 ..."
  chart_ms=$(figure "$line" chart_ms)
  gap_ms=$(figure "$line" longest_gap_ms)
  records=$(figure "$line" records)
  peak_mb=$(($(cat "$work/peak.txt") / 1024))
}

largest() { printf '%s\n' "$@" | sort -g | tail -n 1; }

echo "machine: $(machine)"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); $rounds rounds a case after a warm-up run"

# 1. The large log; the warm-up run also puts it in the page cache.
cat "$work/large.kss" >/dev/null
run "$work/large.kss"
large_chart=() large_gap=() large_peak=()
for ((r = 0; r < rounds; ++r)); do
  run "$work/large.kss"
  [[ $records -eq $LARGE ]] || die "the window shows $records records of $LARGE"
  large_chart+=("$chart_ms") large_gap+=("$gap_ms") large_peak+=("$peak_mb")
done

# 2. 1,000 logs against one, in turn.
run "$work/one.kss"
run "${parts[@]}"
one=() many=() ratios=() many_gap=()
for ((r = 0; r < rounds; ++r)); do
  run "$work/one.kss"
  one+=("$chart_ms")
  run "${parts[@]}"
  [[ $records -eq $((PARTS * PART_BEACONS)) ]] || die "the window shows $records records of the $PARTS logs"
  many+=("$chart_ms") many_gap+=("$gap_ms")
  ratios+=("$(awk -v a="$chart_ms" -v b="${one[-1]}" 'BEGIN { printf "%.3f", a / b }')")
done

chart=$(median "${large_chart[@]}")
gap=$(largest "${large_gap[@]}")
peak=$(largest "${large_peak[@]}")
ratio=$(median "${ratios[@]}")
echo
echo "From the start of the process until the whole chart stands (ms, median of $rounds)"
printf '%-34s %9s %12s %9s\n' case chart-ms longest-gap peak-MB
printf '%-34s %9s %12s %9s\n' "10M beacons, one log" "$chart" "$gap" "$peak"
printf '%-34s %9s %12s\n' "1M beacons, one log" "$(median "${one[@]}")" ""
printf '%-34s %9s %12s\n' "1M beacons, $PARTS logs" "$(median "${many[@]}")" "$(largest "${many_gap[@]}")"
echo "$PARTS logs / one log, round by round: ${ratios[*]} (median $ratio)"
echo
verdict() { awk -v v="$2" -v l="$3" -v n="$1" 'BEGIN { printf "  %-44s %8s  (limit %s)  %s\n", n, v, l, (v <= l) ? "met" : "NOT MET" }'; }
echo "Targets"
verdict "10M: chart stands after, ms" "$chart" "$CHART_LIMIT_MS"
verdict "10M: peak memory, MB" "$peak" "$PEAK_LIMIT_MB"
verdict "10M: longest event-loop block, ms" "$gap" "$GAP_LIMIT_MS"
verdict "$PARTS logs / one log" "$ratio" "$PARTS_FACTOR"
echo "took $((SECONDS - began)) s"
