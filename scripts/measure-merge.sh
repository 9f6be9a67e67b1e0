#!/usr/bin/env bash
# vornel-merge on 10 station logs of 100,000 beacons each that overlap by
# half (log i holds beacons i * 50,000 to i * 50,000 + 99,999 of one long
# generated run, each after a binary time stamp; 550,000 distinct beacons,
# 450,000 duplicates), whole process: wall time and peak resident memory
# (GNU time), with the report. One warm-up run puts the logs in the page
# cache; then ROUNDS timed runs; prints each and the median.
#
# Usage: scripts/measure-merge.sh BUILD_DIR
# Environment: ROUNDS (default 5); TMPDIR where the logs go (about 120 MB,
# removed on exit).
# Needs: bash, GNU time (Debian package time).
set -euo pipefail

readonly TIME_LIMIT=1.0   # seconds
readonly PEAK_LIMIT_MB=300

die() {
  echo "measure-merge: $*" >&2
  exit 1
}
if [[ $# -ne 1 || $1 == -h || $1 == --help ]]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
[[ -d $1 ]] || die "$1 is not a folder"
build=$(cd "$1" && pwd)
merge=$build/vornel-merge
make_logs=$build/bench/vornel_merge_logs
for program in "$merge" "$make_logs"; do
  [[ -x $program ]] || die "$program not found: build it first (cmake --build DIR --target vornel-merge vornel_merge_logs)"
done
[[ -x /usr/bin/time ]] || die "GNU time is missing (Debian package time)"
rounds=${ROUNDS:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/vornel-merge.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$make_logs" "$work" 10 100000 50000
logs=("$work"/station-*.kss)
echo "inputs: ${#logs[@]} logs, $(du -cb "${logs[@]}" | tail -1 | cut -f1) bytes"

run() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$merge" --report "$work/report.csv" "$work/merged.kss" "${logs[@]}" \
    >"$work/out" || die "vornel-merge failed: $(cat "$work/out")"
  cat "$work/time"
}
run >/dev/null
tail -2 "$work/out"
times=()
peaks=()
for ((i = 1; i <= rounds; i++)); do
  read -r seconds kib < <(run)
  times+=("$seconds")
  peaks+=("$kib")
  echo "run $i: $seconds s, $((kib / 1024)) MiB"
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
time_median=$(median "${times[@]}")
peak_mb=$(($(median "${peaks[@]}") * 1024 / 1000000))
echo "median: $time_median s, peak $peak_mb MB (targets: at most $TIME_LIMIT s and $PEAK_LIMIT_MB MB)"
awk -v t="$time_median" -v l="$TIME_LIMIT" -v p="$peak_mb" -v m="$PEAK_LIMIT_MB" 'BEGIN { exit !(t <= l && p <= m) }' ||
  die "over a target"
