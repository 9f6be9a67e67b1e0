#!/usr/bin/env bash
# Runs each fuzz target of a fuzzing build for a given time, as many at once
# as there are processors (each fuzzer uses one), starting from the
# checked-in seeds and the kept regression inputs.
# New inputs go to BUILD_DIR/fuzz-work, so the checked-in corpus stays small.
#
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]     (targets: kiss settings limits export servercsv serverjson)
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -ge 2 ]] || { echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2; exit 2; }
build_dir=$1
seconds=$2
shift 2
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(kiss settings limits export servercsv serverjson)

# Longest input per target: logs of a few dozen frames and settings texts of
# some lines (the settings target inserts its own line at the length limit).
declare -A max_len=([kiss]=4096 [settings]=2048 [limits]=2048 [export]=4096 [servercsv]=4096 [serverjson]=4096)
declare -A dictionary=([kiss]=fuzz/kiss.dict [settings]=fuzz/settings.dict [limits]=fuzz/limits.dict [export]=fuzz/kiss.dict [servercsv]=fuzz/servercsv.dict [serverjson]=fuzz/serverjson.dict)

# One target: its verdict and summary line go to its work folder.
fuzz_one() {
  local target=$1 program="$build_dir/fuzz/fuzz_$1" work="$build_dir/fuzz-work/$1"
  if "$program" -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 \
      -dict="${dictionary[$target]}" -print_final_stats=1 -artifact_prefix="$work/crashes/" \
      "$work/corpus" "fuzz/corpus/$target" "fuzz/regressions/$target" >"$work/log" 2>&1; then
    local runs speed
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")
    echo "fuzz_$target: ${seconds} s, ${runs} inputs (${speed}/s), no failure" >"$work/verdict"
  else
    echo failed >"$work/verdict"
  fi
}

for target in "${targets[@]}"; do
  program="$build_dir/fuzz/fuzz_$target"
  [[ -x "$program" ]] || { echo "no fuzz target $program" >&2; exit 2; }
  work="$build_dir/fuzz-work/$target"
  mkdir -p "$work/corpus" "$work/crashes" "fuzz/regressions/$target"
  rm -f "$work/verdict"
done

slots=$(nproc 2>/dev/null || echo 1)
running=0
for target in "${targets[@]}"; do
  if ((running >= slots)); then
    wait -n
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

passed=0
failed=0
for target in "${targets[@]}"; do
  work="$build_dir/fuzz-work/$target"
  verdict=$(cat "$work/verdict" 2>/dev/null || echo failed)
  if [[ $verdict != failed ]]; then
    echo "$verdict"
    passed=$((passed + 1))
  else
    tail -n 60 "$work/log" >&2
    echo "fuzz_$target FAILED: the input is in $work/crashes/;" \
      "once fixed, keep it in fuzz/regressions/$target/ (full log: $work/log)" >&2
    failed=$((failed + 1))
  fi
done
echo "fuzz targets: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
