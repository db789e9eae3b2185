#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the real tarnview in tmux as a new user would: `tarnview FILE` shows the file's
# contents, `/` with a word marks every occurrence (inverted colours, seen through
# capture-pane -e), Backspace comes back after following a hotspot, q exits with 0; with
# nothing open the start screen says how to open help, and Ctrl+C quits.
set -euo pipefail
tarnview="$1"
tarnhelp="$2"
work="$(mktemp -d)"
session="tarnview-$$"
socket="tarnview-reading-$$"
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# shellcheck source=../tmux_helpers.sh
source "$(dirname "$0")/../tmux_helpers.sh"

mkdir -p "$work/config"
printf '%s\n' '.database guide' '.topic h.contents' ':n Guide contents' \
  'Find the needle here and a needle there' 'Go to [[the second page|second]] now' \
  '.topic second' ':n Second page' 'The second page text' >"$work/guide.src"
"$tarnhelp" build --quiet "$work/guide.src" -o "$work/guide.hlp"

tmux_ new-session -d -s "$session" -x 80 -y 25 "sh"
tmux_ send-keys -t "$session" "clear; export LC_ALL=C.UTF-8 XDG_CONFIG_HOME='$work/config' HELPFILES=''" Enter
tmux_ send-keys -t "$session" "'$tarnview' '$work/guide.hlp'; echo EXITED \$?" Enter
wait_for "guide:  Guide contents"
wait_for "Find the needle here and a needle there"

tmux_ send-keys -t "$session" "/needle"
wait_for "/needle"
# The first "needle", the current match, stands in yellow on black, the other in white
# on black, the rest of the line in black on white.
line="$(tmux_ capture-pane -p -e -t "$session" | grep -F "Find the")"
marked="$(printf '%s' "$line" | grep -o $'\e\\[38;5;231m\e\\[48;5;16mneedle' | wc -l)"
current="$(printf '%s' "$line" | grep -o $'\e\\[38;5;226m\e\\[48;5;16mneedle' | wc -l)"
[ "$marked" -eq 1 ] && [ "$current" -eq 1 ] ||
  fail "the two occurrences are not marked: $(printf '%q' "$line")"
tmux_ send-keys -t "$session" Escape
wait_gone "/needle"
line="$(tmux_ capture-pane -p -e -t "$session" | grep -F "Find the")"
printf '%s' "$line" | grep -q $'48;5;16mneedle' && fail "Escape left the marks"

tmux_ send-keys -t "$session" Tab
tmux_ send-keys -t "$session" Enter
wait_for "guide:  Second page"
wait_for "The second page text"
tmux_ send-keys -t "$session" BSpace
wait_for "guide:  Guide contents"
tmux_ send-keys -t "$session" q
wait_for "EXITED 0"

tmux_ send-keys -t "$session" "clear; '$tarnview'; echo EXITED \$?" Enter
wait_for "No help file is open."
wait_for "tarnview FILE..."
tmux_ send-keys -t "$session" C-c
wait_for "EXITED 0"
echo PASS
