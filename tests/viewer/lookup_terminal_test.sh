#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the real tarnview in tmux on what a new user gives it: a compressed help file over
# 600 KB opens with its contents and no notice; a start topic typed in another case finds
# the bundled help's Keys; a link to a file beside the linking one works from another
# folder; a file that is not there is named with the reason, and the program exits 2.
set -euo pipefail
tarnview="$1"
tarnhelp="$2"
bundled="$3"
work="$(mktemp -d)"
session="tarnview-$$"
socket="tarnview-lookup-$$"
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# shellcheck source=../tmux_helpers.sh
source "$(dirname "$0")/../tmux_helpers.sh"

# Letters at random compress little: 300 topics of them make a file of about 800 KB.
awk 'BEGIN { srand(7); print ".database large"; print ".topic h.contents"
  print ":n Large contents"; print "The first line of the large file"
  for (t = 1; t <= 300; t++) { print ".topic page" t; print ":n Page " t
    for (l = 0; l < 60; l++) { line = ""
      while (length(line) < 68) { w = ""; n = 2 + int(rand() * 8)
        for (i = 0; i < n; i++) w = w sprintf("%c", 97 + int(rand() * 26)); line = line w " " }
      print line } } }' >"$work/large.src"
"$tarnhelp" build --fast --quiet "$work/large.src" -o "$work/large.hlp"
size=$(stat -c %s "$work/large.hlp")
[ "$size" -gt 614400 ] || { echo "FAIL: large.hlp is only $size bytes"; exit 1; }

mkdir -p "$work/config" "$work/x" "$work/elsewhere"
printf '%s\n' '.database xref' '.topic h.contents' 'See [[the guide|guide.hlp!intro]] there' \
  >"$work/xref.src"
printf '%s\n' '.database guide' '.topic intro' ':n Guide intro' 'The intro of the guide' \
  >"$work/guide.src"
"$tarnhelp" build --quiet "$work/xref.src" -o "$work/x/xref.hlp"
"$tarnhelp" build --quiet "$work/guide.src" -o "$work/x/guide.hlp"

tmux_ new-session -d -s "$session" -x 80 -y 25 "sh"
tmux_ send-keys -t "$session" "clear; export LC_ALL=C.UTF-8 XDG_CONFIG_HOME='$work/config' HELPFILES=''" Enter

tmux_ send-keys -t "$session" "clear; '$tarnview' '$work/large.hlp'; echo EXITED \$?" Enter
wait_for "large:  Large contents"
wait_for "The first line of the large file"
screen="$(tmux_ capture-pane -p -e -t "$session")"
grep -qF "256 KB" <<<"$screen" && fail "a compressed file got the ASCII notice"
tmux_ send-keys -t "$session" q
wait_for "EXITED 0"

tmux_ send-keys -t "$session" "clear; cd '$(dirname "$bundled")' && '$tarnview' '$(basename "$bundled")' keys; echo EXITED \$?" Enter
wait_for "tarnview: Keys"
tmux_ send-keys -t "$session" q
wait_for "EXITED 0"

tmux_ send-keys -t "$session" "clear; cd '$work/elsewhere' && '$tarnview' '$work/x/xref.hlp'; echo EXITED \$?" Enter
wait_for "See the guide there"
tmux_ send-keys -t "$session" Tab
tmux_ send-keys -t "$session" Enter
wait_for "The intro of the guide"
wait_for "guide:  Guide intro"
tmux_ send-keys -t "$session" q
wait_for "EXITED 0"

tmux_ send-keys -t "$session" "clear; '$tarnview' nothere.hlp; echo EXITED \$?" Enter
wait_for "tarnview: nothere.hlp: No such file or directory"
wait_for "EXITED 2"
echo PASS
