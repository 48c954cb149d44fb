#!/usr/bin/env bash
# Checks that every static library of the build links (directly or through the libraries it links) each library
# of ours whose symbols it uses. CMake orders static libraries on a link line by these declared links alone, so a
# use without a link builds only by luck of the order: Ninja's and Make's lines, or Release's and Debug's inlining,
# differ in which objects get pulled in, and a plain `cmake -G "Unix Makefiles"` build then fails to link.
#
# Usage: check_link_deps.sh <list>, where each line of <list> is "<target>|<archive>|<linked libraries, ;-separated>"
# (written by the top CMakeLists.txt). Prints each use without a link and fails when there is one.
set -euo pipefail
export LC_ALL=C  # one byte order for sort and join
list=${1:?usage: check_link_deps.sh <list>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

declare -A archive links
while IFS='|' read -r target file linked; do
  [ -n "$target" ] || continue
  archive[$target]=$file
  links[$target]=$linked
done <"$list"

# Every library that a target reaches through its links, itself included.
closure() {
  local -A seen=()
  local todo=("$1") t dep
  while [ ${#todo[@]} -gt 0 ]; do
    t=${todo[-1]}
    unset 'todo[-1]'
    [ -z "${seen[$t]:-}" ] || continue
    seen[$t]=1
    IFS=';' read -ra deps <<<"${links[$t]:-}"
    for dep in "${deps[@]}"; do
      [ -n "${archive[$dep]:-}" ] && todo+=("$dep")
    done
  done
  printf '%s\n' "${!seen[@]}"
}

# Strong definitions only: a weak one (an inline function, a template) is emitted by every object that uses it.
for t in "${!archive[@]}"; do
  nm -g --defined-only "${archive[$t]}" 2>/dev/null | awk -v lib="$t" 'NF == 3 && $2 ~ /^[TDBRGS]$/ { print $3, lib }'
done | sort -u >"$work/defined"

status=0
for t in "${!archive[@]}"; do
  closure "$t" | sort >"$work/reach"
  nm -u "${archive[$t]}" 2>/dev/null | awk '$1 == "U" { print $2 }' | sort -u >"$work/used"
  # Symbols this library uses that another library of ours defines, and that none of the reached ones defines.
  join "$work/used" "$work/defined" | awk '{ print $2, $1 }' | sort -u >"$work/wanted"
  awk 'NR == FNR { reach[$1] = 1; next } { if ($1 in reach) ok[$2] = 1; else from[$2] = $1 }
       END { for (s in from) if (!(s in ok)) print from[s], s }' "$work/reach" "$work/wanted" |
    sort | while read -r lib sym; do
      echo "$t uses $(c++filt "$sym") from $lib, which it does not link"
    done >"$work/missing"
  if [ -s "$work/missing" ]; then
    cat "$work/missing"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "every library links the libraries whose symbols it uses (${#archive[@]} libraries)"
exit "$status"
