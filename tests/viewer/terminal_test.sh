#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the real tarnview in tmux on two help folders: the first screen (caption, menu bar,
# topic text), Page Down, X and exit code 0; then -u with a missing topic: the message
# and exit code 3; then printing to a CUPS printer whose lp hangs: the Printing dialog stays
# live, Escape ends lp at once and says "Could not print".
set -euo pipefail
tarnview="$1"
tarnhelp="$2"
work="$(mktemp -d)"
session="tarnview-$$"
socket="tarnview-test-$$"
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# shellcheck source=../tmux_helpers.sh
source "$(dirname "$0")/../tmux_helpers.sh"

mkdir -p "$work/first" "$work/second" "$work/config"
printf '.database first\n.topic h.contents\n:n First contents\nOnly in the first file\n' \
  >"$work/first.src"
{
  printf '.database second\n.topic h.contents\n:n Second contents\n:z 1\n'
  printf 'Heading that stays\n'
  for n in $(seq 1 60); do printf 'Body line %d\n' "$n"; done
} >"$work/second.src"
"$tarnhelp" build --quiet "$work/first.src" -o "$work/first/first.hlp"
"$tarnhelp" build --quiet "$work/second.src" -o "$work/second/second.hlp"

tmux_ new-session -d -s "$session" -x 80 -y 25 "sh"
tmux_ send-keys -t "$session" "clear; export LC_ALL=C.UTF-8 XDG_CONFIG_HOME='$work/config' HELPFILES='$work/first:$work/second'" Enter
tmux_ send-keys -t "$session" "'$tarnview'; echo EXITED \$?" Enter
wait_for "second:  Second contents"
wait_for "File  View  Databases  Options  Backtrack  Help"
wait_for "Heading that stays"
wait_for "Body line 1"
tmux_ send-keys -t "$session" PageDown
# 23 client rows, the last the status line's, the first blank, one frozen line: Page Down
# moves the 20 lines that scroll, so none is passed over unseen.
wait_for "Body line 21 "
wait_gone "Body line 20 "
wait_for " second  lines 22-41 of 61  67%"
tmux_ capture-pane -p -t "$session" | grep -qF "Heading that stays" || fail "the frozen line scrolled away"
tmux_ send-keys -t "$session" x
wait_for "EXITED 0"

tmux_ send-keys -t "$session" "clear; '$tarnview' -u no.such.topic; echo EXITED \$?" Enter
wait_for "Topic not found in any database."
tmux_ send-keys -t "$session" Enter
wait_for "EXITED 3"

mkdir -p "$work/bin"
printf '#!/bin/sh\necho $$ >"%s/lp.pid"\ncat >/dev/null\nsleep 30\ntouch "%s/queued"\n' "$work" "$work" \
  >"$work/bin/lp"
chmod +x "$work/bin/lp"
printf '[windows]\ndevice=office,PSCRIPT,LPT1:\n[devices]\noffice=PSCRIPT,LPT1:\n' \
  >"$work/config/WIN.INI"
tmux_ send-keys -t "$session" "clear; TARNVIEW_WININI='$work/config/WIN.INI' PATH='$work/bin':\$PATH '$tarnview'; echo EXITED \$?" Enter
wait_for "Heading that stays"
tmux_ send-keys -t "$session" F2
wait_for "Printing Topic:"
wait_for "[ Cancel ]"
tmux_ send-keys -t "$session" Escape
wait_for "Could not print:  Second contents"
tmux_ send-keys -t "$session" Enter
wait_gone "Could not print"
# lp runs in a process group of its own, in which nothing may live on (a zombie has ended).
ps -eo pgid=,stat= | awk -v g="$(cat "$work/lp.pid")" '$1 == g && $2 !~ /^Z/ { found = 1 }
  END { exit !found }' && fail "lp was not ended"
tmux_ send-keys -t "$session" x
wait_for "EXITED 0"
[ -e "$work/queued" ] && fail "the job was queued"
echo PASS
