#!/usr/bin/env bash
# Installs the build into scratch folders (DESTDIR) and checks what lands there: the program, the icons and the
# desktop entry, nothing else, the entry naming the installed program and passing desktop-file-validate.
#
# Usage: check_install.sh <build folder> <source folder>
set -euo pipefail
build=${1:?usage: check_install.sh <build folder> <source folder>}
source=${2:?usage: check_install.sh <build folder> <source folder>}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL ($prefix): $*"
  failures=$((failures + 1))
}

# A usual prefix, and one the desktop entry has to quote.
for prefix in /usr "/opt/ASLT Mod Manager"; do
  dest="$work/dest"
  rm -rf "$dest" && mkdir -p "$dest"
  DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || {
    cat "$work/log"
    fail "cmake --install failed"
    continue
  }
  root="$dest$prefix"
  icons=share/icons/hicolor
  entry=share/applications/com.aslt.mod-manager.desktop
  expected=$(printf '%s\n' bin/asltmm "$icons/128x128/apps/com.aslt.mod-manager.png" \
    "$icons/256x256/apps/com.aslt.mod-manager.png" "$icons/32x32/apps/com.aslt.mod-manager.png" "$entry" | sort)
  actual=$(cd "$dest" && find . -type f -o -type l | sed "s|^\./${prefix#/}/||" | sort)
  [ "$actual" = "$expected" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"

  [ -x "$root/bin/asltmm" ] && cmp -s "$root/bin/asltmm" "$build/asltmm" || fail "bin/asltmm is not the built program"
  for pair in 32x32:32x32 128x128:128x128 256x256:128x128@2x; do
    cmp -s "$root/$icons/${pair%%:*}/apps/com.aslt.mod-manager.png" "$source/icons/${pair#*:}.png" ||
      fail "the ${pair%%:*} icon is not icons/${pair#*:}.png"
  done

  # The entry starts the installed program with the link, shows the installed icon and handles the scheme.
  grep -qxF "Exec=\"$prefix/bin/asltmm\" %u" "$root/$entry" || fail "Exec does not name $prefix/bin/asltmm: $(cat "$root/$entry")"
  grep -qxF "Icon=com.aslt.mod-manager" "$root/$entry" || fail "Icon is not the theme's com.aslt.mod-manager"
  grep -qxF "MimeType=x-scheme-handler/nxm;" "$root/$entry" || fail "the entry does not handle nxm://"
  if grep -q '^NoDisplay=true' "$root/$entry"; then fail "the entry is hidden from the menu"; fi
  if ! report=$(desktop-file-validate "$root/$entry" 2>&1) || [ -n "$report" ]; then
    fail "desktop-file-validate: $report"
  fi
done

[ "$failures" -eq 0 ] && echo "the install holds the program, its icons and a valid desktop entry"
exit "$failures"
