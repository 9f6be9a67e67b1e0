#!/usr/bin/env bash
# How vornel-export --csv scales, whole process, side by side in one run:
#   1. the floor: scripts/kiss-floor.c (fread in 256 KiB pieces, count FEND);
#   2. the exporter against the floor on one log of 1,000,000 and one of
#      10,000,000 beacons, the log in the page cache; wall time and peak
#      resident memory (GNU time);
#   3. the exporter on 1,000 logs of 1,000 beacons against the same bytes as
#      one log (the 1,000 files concatenated in name order), and a check that
#      both CSV tables hold the same records;
#   4. with BASELINE_BUILD_DIR (a build of an earlier exporter), that exporter
#      in the same rounds, beside the new one.
# The logs come from vornel-genlog with a time stamp before every tenth
# beacon and a frame of another station per ten.
# Every case runs each command once to warm up (which also puts the logs in
# the page cache), under GNU time for its peak resident memory and under
# timeout, the bound on every command; then PAIRS timed rounds in turn
# (floor, export, [old export], floor, export, ...), each command started
# straight from this shell so that no wrapper process is in its wall time.
# It prints median wall times, the median of the ratios taken round by
# round, the peak memory, and the targets.
#
# Usage: scripts/measure-scale.sh BUILD_DIR [BASELINE_BUILD_DIR]
# Environment: PAIRS rounds per case (default 7, at least 3); PIN_CPU a
# processor to run everything on (default: not pinned; on a shared machine a
# pinned run waits whenever another job is on that processor); TMPDIR where
# the logs go (about 2 GB, removed on exit).
# Needs: bash 5, cc, GNU time (Debian package time), timeout, taskset (for
# PIN_CPU).
set -euo pipefail
# shellcheck source=measure-common.sh
. "$(dirname "$0")/measure-common.sh"

readonly SMALL=1000000        # beacons of the small log
readonly LARGE=10000000       # beacons of the large log
readonly PARTS=1000           # the small log split into this many logs
readonly RUN_LIMIT=600        # seconds any one command may take
readonly FLOOR_FACTOR=5       # targets
readonly PEAK_LIMIT_MIB=64
readonly GROWTH_LIMIT=10.5
readonly PARTS_FACTOR=1.5

started=$SECONDS
script_dir=$(cd "$(dirname "$0")" && pwd)

if [[ $# -lt 1 || $# -gt 2 || $1 == -h || $1 == --help ]]; then
  usage
fi
build=$(folder "$1")
baseline=""
if [[ $# -eq 2 ]]; then
  baseline=$(folder "$2")
fi
need_programs "vornel-export vornel-genlog" "$build/vornel-export" "$build/vornel-genlog" \
  ${baseline:+"$baseline/vornel-export"}
pairs=${PAIRS:-7}
[[ $pairs =~ ^[0-9]+$ && $pairs -ge 3 ]] || die "PAIRS must be a whole number of 3 or more"
pin_cpu=${PIN_CPU:-}
[[ $pin_cpu =~ ^[0-9,-]*$ ]] || die "PIN_CPU must be a processor list such as 0 or 1"
[[ -n ${EPOCHREALTIME:-} ]] || die "needs bash 5 (EPOCHREALTIME)"
need_gnu_time
for tool in cc timeout awk cmp ${pin_cpu:+taskset}; do
  command -v "$tool" >/dev/null || die "$tool not found"
done
# Pinned from here on: this shell, and so every program it starts.
pinning="not pinned"
if [[ -n $pin_cpu ]]; then
  pinning="pinned to CPU $pin_cpu"
  taskset -cp "$pin_cpu" $$ >/dev/null || die "cannot pin to CPU $pin_cpu"
fi
# The C locale: a decimal point in the CSV tables, in EPOCHREALTIME and here.
export LC_ALL=C

work=$(mktemp -d "${TMPDIR:-/tmp}/measure-scale.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Room: every log (about 58 bytes a beacon) and a CSV table beside each
# (about 62 bytes a record), with a quarter to spare.
need_kib=$(((LARGE + 3 * SMALL) * 120 * 5 / 4 / 1024))
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if ((free_kib < need_kib)); then
  die "$work has $((free_kib / 1024)) MiB free, needs $((need_kib / 1024)) MiB: set TMPDIR to a roomier folder"
fi

cc -O2 -o "$work/kiss-floor" "$script_dir/kiss-floor.c"

# ---- timing -------------------------------------------------------------

declare -A output_of walls peaks

# side KEY OUTPUT COMMAND...: a command to time, kept in the array cmd_KEY;
# OUTPUT (a file it writes, or "") is removed before each run, so that no run
# pays for replacing the file of the one before.
side() {
  local key=$1 output=$2
  shift 2
  declare -ga "cmd_$key"
  local -n side_command="cmd_$key"
  # shellcheck disable=SC2034  # side_command is a name for cmd_KEY
  side_command=("$@")
  output_of[$key]=$output
}

run_failed() {  # KEY STATUS
  local -n failed_command="cmd_$1"
  ((${2} != 124)) || echo "measure-scale: took more than $RUN_LIMIT s" >&2
  cat "$work/stderr.txt" >&2
  die "failed (exit $2): ${failed_command[*]:0:4} ..."
}

# The warm-up run of side KEY, under GNU time (its peak resident memory goes
# to peaks[KEY]) and under timeout, the bound of every command: the timed
# runs after it do the same work on the same bytes.
warm_up() {
  local key=$1 status=0
  local -n warm_command="cmd_$key"
  [[ -z ${output_of[$key]} ]] || rm -f "${output_of[$key]}"
  timeout "$RUN_LIMIT" /usr/bin/time -v -o "$work/time.txt" "${warm_command[@]}" \
    >"$work/stdout.txt" 2>"$work/stderr.txt" || status=$?
  ((status == 0)) || run_failed "$key" "$status"
  peaks[$key]=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
}

# One timed run of side KEY, started straight from this shell so that no
# other process is in the figure: its wall time in microseconds goes to
# walls[KEY].
timed_run() {
  local key=$1 t0 t1 status=0
  local -n timed_command="cmd_$key"
  [[ -z ${output_of[$key]} ]] || rm -f "${output_of[$key]}"
  t0=${EPOCHREALTIME/./}
  "${timed_command[@]}" >"$work/stdout.txt" 2>"$work/stderr.txt" || status=$?
  t1=${EPOCHREALTIME/./}
  ((status == 0)) || run_failed "$key" "$status"
  walls[$key]+="$((t1 - t0)) "
}

# rounds KEY...: the warm-up run of each side, then $pairs rounds in turn.
rounds() {
  local key i
  for key in "$@"; do
    walls[$key]=""
    warm_up "$key"
  done
  for ((i = 0; i < pairs; i++)); do
    for key in "$@"; do
      timed_run "$key"
    done
  done
}

# Median wall time of side KEY in seconds.
wall_s() {
  # shellcheck disable=SC2086  # the list of times splits into words
  median ${walls[$1]} | awk '{ printf "%.3f", $1 / 1e6 }'
}

# The ratios A/B of the runs in the same round, one a line.
ratios() {
  # shellcheck disable=SC2086  # the list of times splits into words
  paste -d ' ' <(printf '%s\n' ${walls[$1]}) <(printf '%s\n' ${walls[$2]}) |
    awk '{ printf "%.4f\n", $1 / $2 }'
}

# Their median.
ratio() {
  # shellcheck disable=SC2046  # one ratio a word
  median $(ratios "$1" "$2") | awk '{ printf "%.2f", $1 }'
}

# Their smallest and largest: a wide range says the machine was noisy.
ratio_range() {
  ratios "$1" "$2" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }'
}

# The peak resident memory of side KEY, in MiB.
peak_mib() {
  awk -v k="${peaks[$1]}" 'BEGIN { printf "%.1f", k / 1024 }'
}

row() {  # case, command, median s, ratio, range of the ratios, peak MiB
  printf '%-10s %-26s %8s %9s %13s %9s\n' "$@"
}

checks=()
check() {  # what, figure, limit; met when figure <= limit
  local verdict="met"
  awk -v f="$2" -v l="$3" 'BEGIN { exit !(f <= l) }' || verdict="NOT MET"
  checks+=("$(printf '%-46s %8s  (limit %s)  %s' "$1" "$2" "$3" "$verdict")")
}

# ---- logs -----------------------------------------------------------------

echo "making the logs in $work ..."
mkdir -p "$work/small" "$work/large" "$work/parts" "$work/one"
"$build/vornel-genlog" --stamp-every 10 --beacons "$SMALL" "$work/small/pass.kss" >/dev/null
"$build/vornel-genlog" --stamp-every 10 --beacons "$LARGE" "$work/large/pass.kss" >/dev/null
per_part=$((SMALL / PARTS))
for ((i = 1; i <= PARTS; i++)); do
  "$build/vornel-genlog" --stamp-every 10 --beacons "$per_part" --seed "$i" "$(printf '%s/parts/part-%04d.kss' "$work" "$i")" >/dev/null
done
part_logs=("$work"/parts/part-*.kss)  # name order in the C locale
parts_csv=${part_logs[-1]%.kss}.csv   # beside the last log
cat "${part_logs[@]}" >"$work/one/one.kss"

size() { stat -c %s "$1"; }
echo "machine: $(machine)"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); $pinning; $pairs rounds a case after a warm-up run; C locale"
echo "new exporter: $build/vornel-export"
[[ -z $baseline ]] || echo "old exporter: $baseline/vornel-export"
echo "logs: $SMALL beacons $(size "$work/small/pass.kss") bytes; $LARGE beacons $(size "$work/large/pass.kss") bytes;"
echo "      $PARTS logs of $per_part beacons, $(size "$work/one/one.kss") bytes together"
echo

# ---- 1 and 2: the exporter against the floor ----------------------------------

# Both sizes in the same rounds, so that the growth from 1M to 10M is a ratio
# taken round by round too.
sizes=(small large)
declare -A size_name=([small]=1M [large]=10M)
whos=(new)
[[ -z $baseline ]] || whos+=(old)
declare -A program_of=([new]="$build/vornel-export" [old]="$baseline/vornel-export")
declare -A label_of=([new]="vornel-export --csv" [old]="old vornel-export --csv")
keys=()
for size in "${sizes[@]}"; do
  log="$work/$size/pass.kss"
  side "floor_$size" "" "$work/kiss-floor" "$log"
  keys+=("floor_$size")
  for who in "${whos[@]}"; do
    side "${who}_$size" "$work/$size/pass.csv" "${program_of[$who]}" --csv "$log"
    keys+=("${who}_$size")
  done
done
rounds "${keys[@]}"

echo "Export against the floor (median wall s; x floor: median and range of the ratios round by round)"
row case command wall-s "x floor" "range" peak-MiB
for size in "${sizes[@]}"; do
  name=${size_name[$size]}
  row "$name" "floor (kiss-floor)" "$(wall_s "floor_$size")" "1.00" "" "$(peak_mib "floor_$size")"
  for who in "${whos[@]}"; do
    row "$name" "${label_of[$who]}" "$(wall_s "${who}_$size")" "$(ratio "${who}_$size" "floor_$size")" \
      "$(ratio_range "${who}_$size" "floor_$size")" "$(peak_mib "${who}_$size")"
  done
  [[ -z $baseline ]] || row "$name" "  new / old" "" "$(ratio "new_$size" "old_$size")" "$(ratio_range "new_$size" "old_$size")" ""
  check "export / floor at $name" "$(ratio "new_$size" "floor_$size")" "$FLOOR_FACTOR"
  check "export peak memory at $name, MiB" "$(peak_mib "new_$size")" "$PEAK_LIMIT_MIB"
done
row "10M / 1M" "floor (kiss-floor)" "" "$(ratio floor_large floor_small)" "$(ratio_range floor_large floor_small)" ""
for who in "${whos[@]}"; do
  row "10M / 1M" "${label_of[$who]}" "" "$(ratio "${who}_large" "${who}_small")" \
    "$(ratio_range "${who}_large" "${who}_small")" ""
done
check "export time 10M / 1M" "$(ratio new_large new_small)" "$GROWTH_LIMIT"
rm -f "$work"/small/pass.csv "$work"/large/pass.csv
echo

# ---- 3: 1,000 logs against one ------------------------------------------------

side new_one "$work/one/one.csv" "$build/vornel-export" --csv "$work/one/one.kss"
side new_parts "$parts_csv" "$build/vornel-export" --csv "${part_logs[@]}"
keys=(new_one new_parts)
if [[ -n $baseline ]]; then
  side old_one "$work/one/one.csv" "$baseline/vornel-export" --csv "$work/one/one.kss"
  side old_parts "$parts_csv" "$baseline/vornel-export" --csv "${part_logs[@]}"
  keys+=(old_one old_parts)
fi
rounds "${keys[@]}"
echo "$PARTS logs against one log of the same bytes (median wall s; x one log: median and range round by round)"
row case command wall-s "x one log" "range" peak-MiB
for who in "${whos[@]}"; do
  label=${label_of[$who]}
  row "one log" "$label" "$(wall_s "${who}_one")" "1.00" "" "$(peak_mib "${who}_one")"
  row "$PARTS logs" "$label" "$(wall_s "${who}_parts")" "$(ratio "${who}_parts" "${who}_one")" \
    "$(ratio_range "${who}_parts" "${who}_one")" "$(peak_mib "${who}_parts")"
done
check "export of $PARTS logs / one log" "$(ratio new_parts new_one)" "$PARTS_FACTOR"

# The records (the lines after the header) of both tables must be the same;
# with a baseline, the old exporter's table is compared too.
warm_up new_one
warm_up new_parts
records() { tail -n +2 "$1"; }
cmp -s <(records "$work/one/one.csv") <(records "$parts_csv") ||
  die "the CSV tables of one log and of $PARTS logs hold different records"
record_lines=$(records "$work/one/one.csv" | wc -l)
((record_lines == SMALL)) || die "the CSV table of one log holds $record_lines records, not $SMALL"
same="CSV records of one log and of $PARTS logs: the same $record_lines"
if [[ -n $baseline ]]; then
  mv "$work/one/one.csv" "$work/one/new.csv"
  warm_up old_one
  if cmp -s "$work/one/one.csv" "$work/one/new.csv"; then
    same+="; the old exporter's table is byte for byte the same"
  else
    same+="; the old exporter's table DIFFERS"
  fi
fi
echo "$same"
echo

echo "Targets"
printf '  %s\n' "${checks[@]}"
echo
echo "took $((SECONDS - started)) s"
