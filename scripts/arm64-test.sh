#!/usr/bin/env bash
# Runs the arm64 build's programs under qemu-user and compares what they
# write with this machine's build:
#   - the command-line tests (tools_tests) against the arm64 vornel-export,
#     vornel-genlog and vornel-merge: the same golden files byte for byte;
#   - the live link's core tests, and vornel-live --help;
#   - vornel-live against the live tests' own KISS server: the same CSV lines;
#   - the window on the offscreen platform: it opens the sample and writes its
#     CSV export, the same bytes as this machine's window writes.
# Usage: arm64-test.sh ARM64_BUILD_DIR NATIVE_BUILD_DIR
set -euo pipefail
arm64_dir=$(realpath "$1")
native_dir=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
qemu=${QEMU_AARCH64:-qemu-aarch64}
command -v "$qemu" >/dev/null || { echo "$qemu not found: install the packages of deps/debian-packages.txt" >&2; exit 1; }
# The loader and C library are multiarch's (libc6:arm64), the ones the arm64
# Qt is built against. The cross toolchain's copy (-L /usr/aarch64-linux-gnu)
# is another glibc build: its loader with that libc.so.6 hangs in the first
# pthread_create, which the window reaches while it is being built.
runner="$qemu -L /"
[[ -e /lib/ld-linux-aarch64.so.1 ]] ||
  { echo "/lib/ld-linux-aarch64.so.1 not found: install libc6:arm64 (deps/debian-packages.txt)" >&2; exit 1; }
for program in vornel vornel-export vornel-genlog vornel-merge vornel-live tests/live/live_session_tests \
               tests/ui/ui_export_check; do
  [[ -x $arm64_dir/$program ]] || { echo "$arm64_dir/$program is missing: make arm64-build" >&2; exit 1; }
done

failures=0
step() {
  local name=$1
  shift
  echo "== arm64: $name"
  if "$@"; then
    echo "ok: $name"
  else
    echo "FAILED: $name" >&2
    failures=$((failures + 1))
  fi
}

export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
# The tools of the arm64 build through the native test program.
step "the command-line tests" env VORNEL_CROSS_TOOLS="$arm64_dir" VORNEL_CROSS_RUNNER="$runner" \
  "$native_dir/tests/tools_tests" --gtest_brief=1
step "the live link's core" $runner "$arm64_dir/tests/live/live_session_tests" --gtest_brief=1
step "vornel-live --help" bash -c '$1 "$2/vornel-live" --help | grep -q "^Usage: vornel-live"' _ "$runner" "$arm64_dir"
step "vornel-live against a test server" env VORNEL_CROSS_TOOLS="$arm64_dir" VORNEL_CROSS_RUNNER="$runner" \
  "$native_dir/tests/live/live_tests" --gtest_brief=1 --gtest_filter='VornelLive.*'

# The same window program of each build opens its own copy of the sample,
# with no settings of this machine's user.
window_export() {
  local work status=0
  work=$(mktemp -d)
  mkdir "$work/native" "$work/arm64" "$work/config"
  cp "$root/examples/sample.kss" "$work/native/"
  cp "$root/examples/sample.kss" "$work/arm64/"
  local settings=(XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config")
  env "${settings[@]}" "$native_dir/tests/ui/ui_export_check" "$work/native/sample.kss" >/dev/null &&
    env "${settings[@]}" timeout 180 $runner "$arm64_dir/tests/ui/ui_export_check" "$work/arm64/sample.kss" &&
    cmp "$work/native/sample.csv" "$work/arm64/sample.csv" || status=1
  rm -rf "$work"
  return $status
}
step "the window's CSV export of the sample" window_export

echo "arm64: $failures failed"
exit $((failures > 0))
