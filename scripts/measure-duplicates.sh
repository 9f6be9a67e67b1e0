#!/usr/bin/env bash
# What dropping duplicate beacons costs the window, whole process, from its
# start until the last log is decoded and the chart painted
# (bench/vornel_window_start, offscreen platform), side by side with an
# earlier build, in turn round by round:
#   base  the earlier build on one log of N beacons;
#   off   this build, the option off (the default), the same log;
#   on    this build, the option on, the same log (every beacon indexed,
#         none dropped);
#   twice this build, the option on, the log and a copy of it in another
#         folder, as two stations that heard the same pass (N dropped).
# The option is set through a settings folder of the run (XDG_CONFIG_HOME).
# The log comes from vornel-genlog --stamp-every 10. Prints the medians of
# the time to the chart and of the peak resident memory (GNU time).
#
# Usage: scripts/measure-duplicates.sh BUILD_DIR BASELINE_BUILD_DIR
# Environment: BEACONS (default 1000000), ROUNDS (default 5); TMPDIR where
# the logs go (about 100 MB at a million beacons, removed on exit).
# Needs: bash, awk, GNU time (Debian package time), timeout.
set -euo pipefail

die() {
  echo "measure-duplicates: $*" >&2
  exit 1
}
[[ $# -eq 2 && $1 != -h && $1 != --help ]] || {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}
build=$(cd "$1" && pwd) || die "$1 is not a folder"
base=$(cd "$2" && pwd) || die "$2 is not a folder"
for program in "$build/bench/vornel_window_start" "$base/bench/vornel_window_start" "$build/vornel-genlog"; do
  [[ -x $program ]] || die "$program not found: build it first (--target vornel_window_start vornel-genlog)"
done
[[ -x /usr/bin/time ]] || die "/usr/bin/time not found: install the Debian package time"
beacons=${BEACONS:-1000000}
rounds=${ROUNDS:-5}
export LC_ALL=C QT_QPA_PLATFORM=offscreen

work=$(mktemp -d "${TMPDIR:-/tmp}/measure-duplicates.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/station-a" "$work/station-b" "$work/off/vornel" "$work/on/vornel"
"$build/vornel-genlog" --stamp-every 10 --beacons "$beacons" "$work/station-a/pass.kss" >/dev/null
cp "$work/station-a/pass.kss" "$work/station-b/pass.kss"
printf '[duplicates]\ndrop=false\nwindowMinutes=10\n' >"$work/off/vornel/vornel.conf"
printf '[duplicates]\ndrop=true\nwindowMinutes=10\n' >"$work/on/vornel/vornel.conf"

# run BUILD SETTINGS EXPECTED LOG...: sets chart_ms, gap_ms and peak_mb.
run() {
  local program=$1/bench/vornel_window_start settings=$2 expected=$3 line status=0
  shift 3
  XDG_CONFIG_HOME=$work/$settings timeout 300 /usr/bin/time -f '%M' -o "$work/peak.txt" "$program" "$@" \
    >"$work/out.txt" 2>"$work/err.txt" || status=$?
  ((status == 0)) || { cat "$work/err.txt" >&2; die "the window failed (exit $status)"; }
  line=$(grep '^chart_ms=' "$work/out.txt") || die "no figures from the window"
  [[ $line == *"records=$expected "* ]] || die "expected $expected records: $line"
  chart_ms=$(sed 's/.*chart_ms=\([0-9]*\).*/\1/' <<<"$line")
  gap_ms=$(sed 's/.*longest_gap_ms=\([0-9]*\).*/\1/' <<<"$line")
  peak_mb=$(($(cat "$work/peak.txt") / 1024))
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "machine: $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores," \
  "$(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(. /etc/os-release && echo "$PRETTY_NAME")"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); $beacons beacons a log; $rounds rounds after a warm-up round"

one=("$work/station-a/pass.kss")
two=("$work/station-a/pass.kss" "$work/station-b/pass.kss")
declare -A times peaks gaps
for ((r = 0; r <= rounds; ++r)); do
  run "$base" off "$beacons" "${one[@]}" && ((r > 0)) && times[base]+=" $chart_ms" peaks[base]+=" $peak_mb" gaps[base]+=" $gap_ms"
  run "$build" off "$beacons" "${one[@]}" && ((r > 0)) && times[off]+=" $chart_ms" peaks[off]+=" $peak_mb" gaps[off]+=" $gap_ms"
  run "$build" on "$beacons" "${one[@]}" && ((r > 0)) && times[on]+=" $chart_ms" peaks[on]+=" $peak_mb" gaps[on]+=" $gap_ms"
  run "$build" on "$beacons" "${two[@]}" && ((r > 0)) && times[twice]+=" $chart_ms" peaks[twice]+=" $peak_mb" gaps[twice]+=" $gap_ms"
done
printf '%-44s %18s %12s %16s\n' case "chart-ms (median)" "peak-MB" "longest-gap-ms"
for c in base off on twice; do
  read -ra t <<<"${times[$c]}"
  read -ra p <<<"${peaks[$c]}"
  read -ra g <<<"${gaps[$c]}"
  case $c in
    base) label="earlier build, one log" ;;
    off) label="option off, one log" ;;
    on) label="option on, one log" ;;
    twice) label="option on, the log twice ($beacons dropped)" ;;
  esac
  printf '%-44s %18s %12s %16s   (%s)\n' "$label" "$(median "${t[@]}")" "$(median "${p[@]}")" \
    "$(median "${g[@]}")" "${t[*]}"
done
