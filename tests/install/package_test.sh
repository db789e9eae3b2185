#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from this source tree as a maintainer would (scripts/build-deb,
# dpkg-buildpackage without the tests, which ./test has just run), checks it and its source
# package with lintian, installs it with dpkg into a scratch root with a database of its own,
# and uses the installed files from there: the programs, F1, printing through the drawing
# module, the manual pages, the paths they name, the README and both shells' completion.
set -euo pipefail
source_dir=$1
if ! command -v dpkg >/dev/null; then
  echo "SKIP: dpkg is missing: this is not a Debian system"
  exit 77
fi
fail() { echo "FAIL: $*"; exit 1; }
# Outside the build tree, since a program run from its build tree also finds the build's help.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnview-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export DEB_BUILD_OPTIONS="nocheck parallel=4"
deb=$("$source_dir/scripts/build-deb" "$scratch/out")
[ -f "$deb" ] || fail "no package: $deb"
version=$(cd "$source_dir" && dpkg-parsechangelog -S Version)

field() { dpkg-deb -f "$deb" "$1"; }
check_field() {
  case "$(field "$1")" in *"$2"*) ;; *) fail "$1 lacks $2: $(field "$1")" ;; esac
}
check_field Version "$version"
check_field Depends fonts-dejavu-core
check_field Depends libc6
# The drawing module's libraries, which the programs themselves do not link.
check_field Depends libcairo2
# The terminal library: a linker that drops unused libraries keeps only the terminfo half.
case "$(field Depends)" in *libncursesw6* | *libtinfo6*) ;; *) fail "Depends lacks libtinfo6: $(field Depends)" ;; esac
check_field Recommends cups-client
check_field Suggests "mandoc | man-db"
check_field Suggests "wl-clipboard | xclip"
dbgsym=$(ls "$scratch"/out/tarnview-dbgsym_"$version"_*.deb) || fail "no -dbgsym package"

# lintian on the binary packages and on the source package of the same tree, every tag that
# it shows counted: each is either mended or overridden with its reason.
status=0
lintian --pedantic -E -I --fail-on error,warning,info,pedantic,experimental \
  "$deb" "$dbgsym" "$scratch/out/tarnview_$version.dsc" >"$scratch/lintian" 2>&1 || status=$?
tags=$(grep -v "running with root privileges" "$scratch/lintian" || true)
[ "$status" -eq 0 ] && [ -z "$tags" ] || fail "lintian (status $status): $tags"

# A real dpkg installation into an empty root: dpkg unpacks, registers and lists the files.
root="$scratch/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
dpkg --root="$root" --log=/dev/null --force-depends --force-not-root -i "$deb" >/dev/null 2>"$scratch/dpkg.err" ||
  fail "dpkg -i: $(cat "$scratch/dpkg.err")"
dpkg --root="$root" -s tarnview | grep -q "^Status: install ok installed" || fail "not installed"
dpkg --root="$root" -L tarnview | grep -qx /usr/share/zsh/vendor-completions/_tarnhelp ||
  fail "the zsh completion is not where Debian's zsh looks"
for program in tarnview tarnhelp; do
  readelf -S "$root/usr/bin/$program" | grep -q debug_info && fail "$program is not stripped"
done

"$root/usr/bin/tarnview" --version | grep -qx "tarnview $version" || fail "tarnview --version: not $version"
"$root/usr/bin/tarnhelp" --version | grep -qF "$version" || fail "tarnhelp --version: not $version"

# The installed viewer finds the help beside its own bin folder for F1, XDG_DATA_DIRS aside.
mkdir -p "$scratch/home"
printf 'key F1\nscreen\n' >"$scratch/script"
screen=$(cd "$scratch" && env -u HELPFILES HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" \
  XDG_DATA_DIRS="$scratch/none" XDG_CONFIG_HOME="$scratch/home/config" \
  TARNVIEW_BACKEND=headless TARNVIEW_SCRIPT="$scratch/script" "$root/usr/bin/tarnview")
grep -qF "About Tarnview" <<<"$screen" || { echo "$screen"; fail "F1 in the installed viewer"; }

# The installed viewer prints with the drawing module that the package puts in its private
# library folder (the programs link none of cairo's libraries): F2 writes the contents topic
# as a PDF that pdftotext reads back.
module=$(dpkg --root="$root" -L tarnview | grep -x '/usr/lib/[^/]*/tarnview/printer-drawing.so') ||
  fail "the drawing module is not in /usr/lib/<triplet>/tarnview"
readelf -d "$root$module" | grep -q 'NEEDED.*libcairo' || fail "$module does not link cairo"
for program in tarnview tarnhelp; do
  readelf -d "$root/usr/bin/$program" | grep -E 'NEEDED.*(cairo|freetype|X11)' &&
    fail "$program links the drawing libraries"
done
printf 'key F2\nscreen\n' >"$scratch/script"
screen=$(cd "$scratch" && env -u HELPFILES HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" \
  XDG_DATA_DIRS="$scratch/none" XDG_CONFIG_HOME="$scratch/home/config" \
  TARNVIEW_BACKEND=headless TARNVIEW_SCRIPT="$scratch/script" "$root/usr/bin/tarnview")
pdf="$scratch/home/Tarnview Help: Contents.pdf"
grep -qF "Printed to" <<<"$screen" && [ -f "$pdf" ] || { echo "$screen"; fail "F2 in the installed viewer"; }
if command -v pdftotext >/dev/null; then
  pdftotext "$pdf" - | grep -qF "Tarnview shows help databases" || fail "the printed PDF lacks its text"
fi

# man finds the compressed pages, which carry the changelog's date, and every installed file
# that they name is there.
export MANPATH="$root/usr/share/man"
[ "$(man -w tarnview)" = "$root/usr/share/man/man1/tarnview.1.gz" ] || fail "man -w tarnview: $(man -w tarnview)"
date=$(LC_ALL=C date -u -d "$(cd "$source_dir" && dpkg-parsechangelog -S Date)" '+%B %-d, %Y')
for page in tarnview tarnhelp tarnview-source; do
  text=$(env -u MAN_KEEP_FORMATTING LC_ALL=C MANWIDTH=200 man "$page" 2>/dev/null)
  grep -qF "$date" <<<"$text" || fail "$page is not dated $date"
  for path in $(grep -oE '/usr/share/(doc/)?tarnview(/[-a-zA-Z0-9_.]*[a-z])*' <<<"$text" | sort -u); do
    [ -e "$root$path" ] || fail "$page names $path, which the package does not install"
  done
done
man tarnhelp 2>/dev/null | grep -qF /usr/share/doc/tarnview/json.md || fail "tarnhelp(1) does not name json.md"
grep -qF './run' "$root/usr/share/doc/tarnview/README.md" && fail "the installed README speaks of ./run"

# Both shells find the completion where the package puts it; bash offers topic names.
if command -v zsh >/dev/null; then
  comps=$(HOME="$scratch/home" zsh -fc "fpath=($root/usr/share/zsh/vendor-completions \$fpath)
    autoload -U compinit; compinit -D; print \${_comps[tarnhelp]} \${_comps[tarnview]}")
  [ "$comps" = "_tarnhelp _tarnhelp" ] || fail "zsh completes tarnhelp and tarnview with '$comps'"
fi
help="$root/usr/share/tarnview/tarnview.hlp"
words=$(PATH="$root/usr/bin:$PATH" bash -c 'source "$1"; COMP_WORDS=(tarnview "$2" Ta); COMP_CWORD=2
  _tarnview; printf "%s\n" "${COMPREPLY[@]}"' _ "$root/usr/share/bash-completion/completions/tarnview" "$help")
[ "$words" = Tarnview ] || fail "'tarnview HELP Ta<TAB>' offers '$words'"
echo "package: $(basename "$deb"), lintian clean, installed by dpkg into a scratch root and used there"
