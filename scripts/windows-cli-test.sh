#!/usr/bin/env bash
# Runs the command-line tests against the Windows .exe files of the mingw-w64
# build under wine: the same output files byte for byte, CR LF line ends,
# paths outside ASCII, read-only outputs; and that each carries the icon.
# Usage: windows-cli-test.sh WINDOWS_BUILD_DIR NATIVE_BUILD_DIR [GTEST OPTIONS]
set -euo pipefail
windows_dir=$(realpath "$1")
native_dir=$(realpath "$2")
shift 2
wine=${WINE64:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver}
if [[ ! -x $wine ]]; then
  echo "$wine not found: install the packages of deps/debian-packages.txt" >&2
  exit 1
fi
command -v wrestool >/dev/null || { echo "wrestool not found: install the packages of deps/debian-packages.txt" >&2; exit 1; }
for tool in vornel-export vornel-genlog vornel-merge; do
  [[ -f $windows_dir/$tool.exe ]] || { echo "$windows_dir/$tool.exe is missing: make windows-build" >&2; exit 1; }
  # Each carries the icon (a group icon resource).
  [[ -n $(wrestool -l -t 14 "$windows_dir/$tool.exe") ]] || { echo "$windows_dir/$tool.exe has no icon" >&2; exit 1; }
done

# A wine prefix of the build's own; made on the first run (some seconds),
# without the .NET and browser add-ons nothing here uses.
export WINEPREFIX=$windows_dir/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# The tests make read-only mounts that the wine server, which opens the
# programs' files, must see: the server and the tests share a mount
# namespace of their own where one can be had.
private_mounts=0
if unshare -m true 2>/dev/null; then
  private_mounts=1
fi
run_tests() {
  # The first program in a new prefix returns while wine goes on setting the
  # prefix up in the background, and programs run beside that fail now and
  # then: make the prefix, then wait until its server has ended.
  "$wine" wineboot --init >/dev/null 2>&1 || true
  "$wineserver" -w
  "$wineserver" -p 2>/dev/null || true  # one server for all runs, ended with the tests
  trap '"$wineserver" -k 2>/dev/null || true' EXIT
  "$wine" cmd /c exit >/dev/null 2>&1 || true
  VORNEL_WINDOWS_TOOLS=$windows_dir VORNEL_WINE=$wine VORNEL_PRIVATE_MOUNTS=$private_mounts \
    "$native_dir/tests/tools_tests" --gtest_brief=1 "$@"
}
export -f run_tests
export windows_dir native_dir wine wineserver private_mounts
"$wineserver" -k 2>/dev/null || true  # a server outside the namespace would open the files
if [[ $private_mounts == 1 ]]; then
  exec unshare -m --propagation private bash -c 'run_tests "$@"' bash "$@"
fi
run_tests "$@"
