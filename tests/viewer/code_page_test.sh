#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Help files written in code pages 850, 852 and 866, built by tarnhelp from UTF-8 text,
# show their words in tmux once the page is given (by --codepage, by [CodePages] in
# KVX.INI, by TARNVIEW_CODEPAGE) and 437's pictures without it; the find prompt marks a
# word typed in the page's letters, and `tarnhelp show` and the HTML export give the
# same words.
set -euo pipefail
tarnview="$1"
tarnhelp="$2"
work="$(mktemp -d)"
session="tarnview-$$"
socket="tarnview-codepage-$$"
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# shellcheck source=../tmux_helpers.sh
source "$(dirname "$0")/../tmux_helpers.sh"

# page, file, title, a line of text, a word of it to find
fixtures=(
  "850|west|Été à Paris|Straße, Øre und £ für l'été|l'été"
  "852|central|Zażółć gęślą|Łódź i żółw nad Wisłą|żółw"
  "866|cyrillic|Привет|Он сказал: привет, мир|привет"
)
mkdir -p "$work/config/tarnview"
for fixture in "${fixtures[@]}"; do
  IFS='|' read -r page file title text word <<<"$fixture"
  printf '%s\n' ".database $file" '.topic h.contents' ":n$title" "$text" >"$work/$file.src"
  "$tarnhelp" build --quiet --codepage "$page" "$work/$file.src" -o "$work/$file.hlp"
done

tmux_ new-session -d -s "$session" -x 80 -y 25 "sh"
tmux_ send-keys -t "$session" "clear; export LC_ALL=C.UTF-8 XDG_CONFIG_HOME='$work/config' HELPFILES=''" Enter
# Runs tarnview with these arguments and waits for the first screen.
open_viewer() {
  tmux_ send-keys -t "$session" "clear; $* ; echo EXITED \$?" Enter
  for _ in $(seq 1 50); do
    tmux_ capture-pane -p -t "$session" | grep -q "^ *File " && return 0
    sleep 0.1
  done
}
quit_viewer() {
  tmux_ send-keys -t "$session" q
  wait_for "EXITED 0"
}

for fixture in "${fixtures[@]}"; do
  IFS='|' read -r page file title text word <<<"$fixture"
  open_viewer "'$tarnview' --codepage $page '$work/$file.hlp'"
  wait_for "$file: $title"
  wait_for "$text"
  # The find prompt takes the word in the page's letters and marks it.
  tmux_ send-keys -t "$session" "/$word"
  wait_for "/$word"
  line="$(tmux_ capture-pane -p -e -t "$session" | grep -F "${text:0:4}")"
  printf '%s' "$line" | grep -qF $'\e[38;5;226m\e[48;5;16m'"$word" ||
    fail "$page: the find prompt does not mark $word: $(printf '%q' "$line")"
  tmux_ send-keys -t "$session" Escape
  wait_gone "/$word"
  quit_viewer

  # Without the page the same bytes are 437's pictures.
  open_viewer "'$tarnview' '$work/$file.hlp'"
  wait_for "Options"
  sleep 0.3
  tmux_ capture-pane -p -t "$session" | grep -qF "$text" && fail "$page: shown right without the page"
  quit_viewer

  [ "$("$tarnhelp" show --codepage "$page" "$work/$file.hlp")" = "$text" ] ||
    fail "$page: tarnhelp show differs"
  "$tarnhelp" export --codepage "$page" --html "$work/site-$file" "$work/$file.hlp" 2>/dev/null
  grep -rqF "$text" "$work/site-$file" || fail "$page: the HTML export lacks the words"
done

# The page by base name from KVX.INI, and for every other file from the environment.
printf '[CodePages]\nCENTRAL.HLP=852\n' >"$work/config/tarnview/KVX.INI"
open_viewer "TARNVIEW_CODEPAGE=866 '$tarnview' '$work/central.hlp'"
wait_for "Łódź i żółw nad Wisłą"
quit_viewer
open_viewer "TARNVIEW_CODEPAGE=866 '$tarnview' '$work/cyrillic.hlp'"
wait_for "Он сказал: привет, мир"
quit_viewer
# The guess reads the Cyrillic file right, and never overrides the page KVX.INI gives.
open_viewer "'$tarnview' --codepage auto '$work/cyrillic.hlp'"
wait_for "Он сказал: привет, мир"
quit_viewer
printf '[CodePages]\nCYRILLIC.HLP=437\n' >"$work/config/tarnview/KVX.INI"
open_viewer "'$tarnview' --codepage auto '$work/cyrillic.hlp'"
wait_for "Options"
sleep 0.3
tmux_ capture-pane -p -t "$session" | grep -qF "привет" && fail "the guess overrode KVX.INI"
quit_viewer
# A page that is not supported is refused before the screen starts.
tmux_ send-keys -t "$session" "clear; '$tarnview' --codepage 1252 '$work/west.hlp'; echo EXITED \$?" Enter
wait_for "no code page '1252'"
wait_for "EXITED 2"
echo PASS
