#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch DESTDIR and uses what was installed as a user would: the
# files are where a Debian system expects them, the installed viewer finds its bundled help
# through XDG_DATA_DIRS, the manual pages render without a warning and the completion works.
set -euo pipefail
build=$1
# Outside the build tree, since a program run from its build tree also finds the build's help.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnview-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

expected=(usr/bin/tarnview usr/bin/tarnhelp usr/share/tarnview/tarnview.hlp
          usr/share/man/man1/tarnview.1 usr/share/man/man1/tarnhelp.1
          usr/share/man/man5/tarnview-source.5
          usr/share/bash-completion/completions/tarnhelp
          usr/share/bash-completion/completions/tarnview
          usr/share/zsh/vendor-completions/_tarnhelp
          usr/share/doc/tarnview/README.md usr/share/doc/tarnview/source-format.md
          usr/share/doc/tarnview/json.md usr/share/doc/tarnview/examples/tarnview.src)
for file in "${expected[@]}"; do
  [ -f "$root/$file" ] || { echo "FAIL: not installed: $file"; exit 1; }
done
# The drawing module, in the library folder of the prefix that the build was configured for.
[ -n "$(find "$root/usr/lib" -path '*/tarnview/printer-drawing.so' -type f)" ] ||
  { echo "FAIL: the drawing module is not installed"; exit 1; }

# The installed viewer, with HELPFILES unset, opens the installed help and F1 shows its
# Tarnview topic; run from outside the build tree so the build tree's help cannot answer.
mkdir -p "$scratch/home"
printf 'screen\nkey F1\nscreen\n' >"$scratch/script"
screens=$(cd "$scratch" && env -u HELPFILES HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" \
  XDG_DATA_DIRS="$root/usr/share" XDG_CONFIG_HOME="$scratch/home/config" \
  TARNVIEW_BACKEND=headless TARNVIEW_SCRIPT="$scratch/script" "$root/usr/bin/tarnview")
grep -qF "Tarnview Help: Contents" <<<"$screens" || { echo "FAIL: no bundled help"; echo "$screens"; exit 1; }
grep -qF "About Tarnview" <<<"$screens" || { echo "FAIL: F1 showed no help"; echo "$screens"; exit 1; }
"$root/usr/bin/tarnview" --version | grep -q '^tarnview ' || { echo "FAIL: --version"; exit 1; }

for page in "$root"/usr/share/man/man*/*; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "FAIL: $page: $warnings"; exit 1; }
  groff -ww -z -mandoc "$page" 2>&1 | grep . && { echo "FAIL: groff warns on $page"; exit 1; }
done

completion="$root/usr/share/bash-completion/completions/tarnhelp"
bash -n "$completion"
words=$(bash -c 'source "$1"; COMP_WORDS=(tarnhelp b); COMP_CWORD=1; _tarnhelp; echo "${COMPREPLY[*]}"' \
  _ "$completion")
[ "$words" = "build" ] || { echo "FAIL: 'tarnhelp b' completes to '$words'"; exit 1; }
if command -v zsh >/dev/null; then zsh -n "$root/usr/share/zsh/vendor-completions/_tarnhelp"; fi

# The completions and the manual pages offer exactly what the programs list, so that the
# lists cannot drift: every command of 'tarnhelp --help', and for each command (and for
# tarnview) the options of its usage line and option list, --help beside them.
tarnhelp="$root/usr/bin/tarnhelp"
zsh_completion="$root/usr/share/zsh/vendor-completions/_tarnhelp"
offered() {  # the words that _tarnhelp or _tarnview offers for the command line "$@"
  bash -c 'source "$1"; function=$2; shift 2; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
           "$function"; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@" | sort -u
}
listed_options() {  # the options that "$@ --help" names ("-h, --help" both), one a line
  "$@" --help | { read -r usage; grep -o -- '[[ (|]-[-a-zA-Z]*' <<<"$usage" | cut -c2-
                  sed -n 's/^  \(-[-a-zA-Z]*\), \(-[-a-zA-Z]*\).*/\1\n\2/p; t; s/^  \(-[-a-zA-Z]*\).*/\1/p'; } | sed '/^-$/d' | { cat; echo --help; } | sort -u
}
rendered() {  # a manual page as plain ASCII text (man takes out the overstrikes for a pipe)
  env -u MAN_KEEP_FORMATTING LC_ALL=C MANWIDTH=200 man -l "$root/usr/share/man/man1/$1.1" 2>/dev/null
}
mentions() {  # whether the text on standard input names the option $1 as a word
  grep -qE -- "(^|[^-a-z])$1([^-a-z]|\$)"
}
commands=$("$tarnhelp" --help | sed -n '/^commands:/,/^$/s/^  \([a-z]*\) .*/\1/p' | sort)
[ -n "$commands" ] || { echo "FAIL: tarnhelp --help lists no commands"; exit 1; }
[ "$(offered _tarnhelp tarnhelp '' | grep -v '^-')" = "$commands" ] ||
  { echo "FAIL: 'tarnhelp <TAB>' offers $(offered _tarnhelp tarnhelp '' | tr '\n' ' '), not $commands"; exit 1; }
page=$(rendered tarnhelp)
for command in $commands; do
  options=$(listed_options "$tarnhelp" "$command")
  [ "$(offered _tarnhelp tarnhelp "$command" -)" = "$options" ] ||
    { echo "FAIL: 'tarnhelp $command -<TAB>' offers $(offered _tarnhelp tarnhelp "$command" - | tr '\n' ' ')," \
           "not $(tr '\n' ' ' <<<"$options")"; exit 1; }
  grep -qF "'$command:" "$zsh_completion" || { echo "FAIL: zsh completes no $command"; exit 1; }
  arm=$(sed -n "/^    \(.* | \)*$command\( | .*\)*) /,/;;/p" "$zsh_completion")
  grep -qE "^ *tarnhelp $command( |\$)" <<<"$page" || { echo "FAIL: tarnhelp.1 has no $command"; exit 1; }
  for option in $options; do
    [ "$option" = --help ] || grep -qF -e "$option[" -e "$option=[" <<<"$arm" ||
      { echo "FAIL: zsh does not complete tarnhelp $command $option"; exit 1; }
    mentions "$option" <<<"$page" || { echo "FAIL: tarnhelp.1 does not name $option"; exit 1; }
  done
done
options=$(listed_options "$root/usr/bin/tarnview")
[ "$(offered _tarnview tarnview -)" = "$options" ] || { echo "FAIL: 'tarnview -<TAB>' differs from --help"; exit 1; }
page=$(rendered tarnview)
for option in $options; do
  grep -qF -- "'$option[" "$zsh_completion" || { echo "FAIL: zsh does not complete tarnview $option"; exit 1; }
  mentions "$option" <<<"$page" || { echo "FAIL: tarnview.1 does not name $option"; exit 1; }
done
# After a help file both programs offer its topic names, which 'tarnhelp list --names' gives
# (a name with a blank stays one word), beside more help files; --from=, given as one word or
# as bash splits it at "=", offers the kinds of documents.
help="$root/usr/share/tarnview/tarnview.hlp"
names=$("$tarnhelp" list --names "$help" | sort -u)
grep -qx h.contents <<<"$names" && grep -qx Tarnview <<<"$names" ||
  { echo "FAIL: list --names gives $(tr '\n' ' ' <<<"$names")"; exit 1; }
printf '>>first steps\nText\n>>second\nMore\n' >"$scratch/steps.txt"
in_path() { PATH="$root/usr/bin:$PATH" "$@"; }
expect() {  # expect WORDS FUNCTION WORD...: what the completion offers for the line WORD...
  local want=$1 got
  shift
  got=$(in_path offered "$@" | sed '/^$/d' | tr '\n' ' ')
  [ "$got" = "$want" ] || { echo "FAIL: '${*:2}<TAB>' offers '$got', not '$want'"; exit 1; }
}
mkdir "$scratch/here"
cp "$help" "$scratch/here/more.hlp"
mv "$scratch/steps.txt" "$scratch/here/"
cd "$scratch/here"
expect "$( (echo "$names"; echo more.hlp) | sort -u | tr '\n' ' ')" _tarnhelp tarnhelp show "$help" ''
expect "h.contents h.convert h.copy " _tarnhelp tarnhelp show --plain "$help" h.c
expect "Tarnview " _tarnview tarnview "$help" Ta
expect "first steps " _tarnview tarnview steps.txt fi
cd - >/dev/null
expect "" _tarnhelp tarnhelp show no-such.hlp h.c
expect "man markdown " _tarnhelp tarnhelp import --from=m
expect "man markdown " _tarnhelp tarnhelp import --from = m
expect "ascii info man markdown text " _tarnhelp tarnhelp import --from =
expect "text " _tarnhelp tarnhelp import x.md --from t
expect "3 " _tarnhelp tarnhelp import --split-level=3
if command -v zsh >/dev/null; then
  # The zsh function that gathers names, with completion's own builtins stood in for.
  got=$(in_path zsh -fc 'compadd() { print -l -- ${(P)${@[-1]}} }; _files() { }; _arguments() { }
    words=(tarnhelp show "$1" ""); CURRENT=4; source "$2"; _tarnview_files_or_names' _ \
    "$help" "$zsh_completion" | sort -u)
  [ "$got" = "$names" ] || { echo "FAIL: zsh offers names $(tr '\n' ' ' <<<"$got")"; exit 1; }
fi
echo "install: every file in place, help found, pages and completion clean and as --help says"
