#!/usr/bin/env bash
# Checks that the licences shipped with tarnwick.exe cover what is inside it,
# from the build's own list (cmake/libraries.txt):
#   - the program's link line links no static library but those of the
#     list's cache folders (and the compiler's and Windows' own), so that a
#     library added to the link without the list fails here;
#   - THIRD-PARTY-NOTICES.txt has a part for every library of the list, each
#     holding the copyright file of the Debian source package it was built
#     from, whole, and a part for the compiler's run-time libraries;
#   - the README of the zip names every library of the list.
# Prints one line "ok: ..." or "FAILED: ..." per check; exits 1 if any failed.
#   bash tools/check_notices.sh BUILD-DIR [NOTICES-FILE [README-FILE]]
set -uo pipefail
cd "$(dirname "$0")/.."
build=$1
notices=${2:-$build/THIRD-PARTY-NOTICES.txt}
readme=${3:-$build/README.txt}
failed=0
ok() { echo "ok: $*"; }
bad() { echo "FAILED: $*"; failed=1; }

names=()
while read -r name _; do names+=("$name"); done < <(awk '!/^#/ && NF' cmake/libraries.txt)
declare -A folder
while IFS=$'\t' read -r name dir; do folder[$name]=$dir; done < "$build/libraries-built.txt"

# The link line: each archive a library of the list, the compiler's or mingw's.
link=$build/CMakeFiles/tarnwick.dir/link.txt
strays=()
# The command that links tarnwick.exe and the response files it names.
items=$(grep -e '-o tarnwick.exe' "$link" | tr ' ' '\n')
for rsp in $(grep '^@' <<< "$items"); do items+=$'\n'$(tr ' ' '\n' < "$build/${rsp#@}"); done
for item in $(tr -d '"' <<< "$items" | grep -E '\.a$|^-l'); do
  case "$item" in
    -Wl,*|[!/-]*) continue ;;  # the program's own objects, made in the build
    -l*) # Windows' import libraries (CMake's defaults), whose code is Windows' own.
      case "${item#-l}" in
        shell32|kernel32|user32|gdi32|winspool|ole32|oleaut32|uuid|comdlg32|advapi32|ws2_32) continue ;;
      esac ;;
    *) for name in "${names[@]}"; do
         [[ -n "${folder[$name]:-}" && "$item" == "${folder[$name]}"/* ]] && continue 2
       done ;;
  esac
  strays+=("$item")
done
if [ ${#strays[@]} = 0 ]; then
  ok "the program links no library beyond the list's (${names[*]})"
else
  bad "the program links ${strays[*]}, which cmake/libraries.txt does not name"
fi

# The notices: a part per library, each with its copyright file whole.
tr -d '\r' < "$notices" > "$build/notices.lf"
for name in "${names[@]}"; do
  if [ -z "${folder[$name]:-}" ]; then
    bad "$name: the build knows no folder for it"
    continue
  fi
  heading=$(grep -m 1 -n "^$name: Debian source package " "$build/notices.lf" | cut -d: -f1)
  if [ -z "$heading" ]; then
    bad "$name: no part of its own in $notices"
    continue
  fi
  copyright=${folder[$name]}/copyright
  text=$(cat "$copyright" 2> /dev/null)
  body=$(sed -n "$((heading + 3)),\$p" "$build/notices.lf" | head -n "$(printf '%s\n' "$text" | wc -l)")
  if [ -n "$text" ] && [ "$body" = "$text" ]; then
    ok "$name: its licence, the copyright file of Debian's $(head -n 2 "${folder[$name]}/tarnwick-build.txt" | tail -n 1 | cut -d' ' -f1,2)"
  else
    bad "$name: the notices do not hold $copyright whole"
  fi
done
if grep -q "^The compiler's run-time libraries: Debian package " "$build/notices.lf"; then
  ok "the compiler's run-time libraries have their part"
else
  bad "the compiler's run-time libraries have no part in $notices"
fi
rm -f "$build/notices.lf"
if grep -q "/usr/share/common-licenses/" "$notices" && ! grep -q "^The licence [^ ]*, which the texts above refer to" "$notices"; then
  bad "the notices refer to Debian's licence files without their text"
fi
for name in "${names[@]}"; do
  grep -q -w -F "$name" "$readme" || bad "the README does not name $name"
done
[ "$failed" = 0 ] && ok "the README names every library"
exit "$failed"
