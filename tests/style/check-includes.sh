#!/usr/bin/env bash
# Holds every #include under src/ to the table of rooms in docs/architecture.md
# (its "Rooms" table): a file may include its own room and the rooms its row
# names; a room whose Qt column says "no" includes no Qt header (and is one
# of the targets clang-tidy checks, CMakeLists.txt), one that says "core" no
# header of another Qt module than Qt Core; every C++ file lies in a room of
# the table; no two rooms may include each other; and inside a room no files
# include each other round in a circle (a file and its header count as one).
# Usage: check-includes.sh SOURCE_DIR
set -euo pipefail
cd "$1"

declare -A may_include uses_qt library_of
rooms=()
while IFS='|' read -r _ folder library _ allowed qt _; do
  room=$(tr -d '` ' <<<"$folder")
  rooms+=("$room")
  may_include[$room]=" $(tr -d '`' <<<"$allowed" | xargs) "
  uses_qt[$room]=$(xargs <<<"$qt")
  library_of[$room]=$(tr -d '` ' <<<"$library")
done < <(grep -E '^\| `src/[a-z_/]+/` \|' docs/architecture.md)
if [[ ${#rooms[@]} -eq 0 ]]; then
  echo "docs/architecture.md: no table of rooms found" >&2
  exit 1
fi

# The room of a path: the longest folder of the table it lies in.
room_of() {
  local best="" room
  for room in "${rooms[@]}"; do
    if [[ $1 == "$room"* && ${#room} -gt ${#best} ]]; then
      best=$room
    fi
  done
  printf '%s' "$best"
}

# Qt Core's headers, where this machine has Qt: the "core" rooms' check.
qt_core_headers=""
for query in qtpaths6 qmake6 qtpaths qmake; do
  if headers=$("$query" -query QT_INSTALL_HEADERS 2>/dev/null) && [[ -d $headers/QtCore ]]; then
    qt_core_headers=$headers/QtCore
    break
  fi
done

failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

for room in "${rooms[@]}"; do
  for other in ${may_include[$room]}; do
    if [[ ${may_include[$other]:-} == *" $room "* ]]; then
      fail "docs/architecture.md: $room and $other may include each other"
    fi
  done
done

tidied=" $(sed -n '/^set(vornel_tidied_targets/,/^set(vornel_tidied_sources/p' CMakeLists.txt | tr -d '()' | xargs) "
for room in "${rooms[@]}"; do
  if [[ ${uses_qt[$room]} == no && $tidied != *" ${library_of[$room]} "* ]]; then
    fail "CMakeLists.txt: ${library_of[$room]} ($room, without Qt) is missing from vornel_tidied_targets"
  fi
done

# The includes between files of one room, a file and its header as one:
# "room/name room/other" pairs for tsort, which finds any circle.
inner_pairs=$(mktemp)
trap 'rm -f "$inner_pairs"' EXIT

while IFS= read -r file; do
  room=$(room_of "$file")
  if [[ -z $room ]]; then
    fail "$file: in no room of the table in docs/architecture.md"
    continue
  fi
  while IFS=: read -r line text; do
    if [[ $text =~ ^#include\ \"([^\"]+)\" ]]; then
      target=src/${BASH_REMATCH[1]}
      target_room=$(room_of "$target")
      if [[ -z $target_room ]]; then
        fail "$file:$line: $text names no room"
      elif [[ $target_room != "$room" && ${may_include[$room]} != *" $target_room "* ]]; then
        fail "$file:$line: $room may not include $target_room"
      elif [[ $target_room == "$room" && ${file%.*} != "${target%.*}" ]]; then
        echo "${file%.*} ${target%.*}" >>"$inner_pairs"
      fi
    elif [[ ${uses_qt[$room]} == no && $text =~ ^#include\ \<Q ]]; then
      fail "$file:$line: $room is a room of the standard library, without Qt"
    elif [[ ${uses_qt[$room]} == core && -n $qt_core_headers && $text =~ ^#include\ \<(Q[^\>]*)\> &&
      ! -e $qt_core_headers/${BASH_REMATCH[1]#QtCore/} ]]; then
      fail "$file:$line: $room is a room of Qt Core alone"
    fi
  done < <(grep -nE '^#include' "$file" || true)
done < <(find src -name '*.cpp' -o -name '*.hpp' -o -name '*.h' | sort)

if ! circle=$(tsort "$inner_pairs" 2>&1 >/dev/null); then
  fail "files that include each other round in a circle (a file and its header as one):
$(grep -v 'input contains a loop' <<<"$circle" | sed 's/^tsort: /  /')"
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures findings against the rooms of docs/architecture.md" >&2
  exit 1
fi
echo "every include under src/ keeps to the ${#rooms[@]} rooms of docs/architecture.md"
