# What the measuring scripts share. Each sources it right after its own
# `set -euo pipefail`; messages then name the script.
# shellcheck shell=bash

measure_name=$(basename "$0" .sh)

die() {
  echo "$measure_name: $*" >&2
  exit 1
}

# The comment at the top of the script that sourced this, on stderr.
usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

# The absolute path of folder $1.
folder() {
  [[ -d $1 ]] || die "$1 is not a folder"
  (cd "$1" && pwd)
}

# need_programs "TARGET..." PROGRAM...: every program built, or which targets to build.
need_programs() {
  local targets=$1 program
  shift
  for program in "$@"; do
    [[ -x $program ]] || die "$program not found: build it first (cmake --build DIR --target $targets)"
  done
}

# The number after KEY= in LINE, a line of KEY=value words that a benchmark printed.
figure() {  # LINE KEY
  sed -n "s/.* $2=\([0-9]*\).*/\1/p" <<<" $1"
}

need_gnu_time() {
  [[ -x /usr/bin/time ]] || die "/usr/bin/time not found: install the Debian package time"
}

# ROUNDS from the environment: 5 unless set, at least 3.
rounds_from_environment() {
  local rounds=${ROUNDS:-5}
  [[ $rounds =~ ^[0-9]+$ && $rounds -ge 3 ]] || die "ROUNDS must be a whole number of 3 or more"
  echo "$rounds"
}

# The median of the numbers given (of an even count, the mean of the middle two).
median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The processor, its cores, the memory, the system and its kernel.
machine() {
  echo "$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $(getconf _NPROCESSORS_ONLN) cores," \
    "$(awk '/^MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)," \
    "$(awk -F= '/^PRETTY_NAME=/ { gsub(/"/, "", $2); print $2 }' /etc/os-release), kernel $(uname -r)"
}

# Calls the script's own `run` (which prints "SECONDS KIB", GNU time's %e %M)
# ROUNDS times and prints each; leaves the figures in the arrays `times` and
# `peaks`.
timed_rounds() {  # ROUNDS
  times=()
  peaks=()
  local i seconds kib
  for ((i = 1; i <= $1; i++)); do
    read -r seconds kib < <(run)
    times+=("$seconds")
    peaks+=("$kib")
    echo "run $i: $seconds s, $((kib / 1024)) MiB"
  done
}
