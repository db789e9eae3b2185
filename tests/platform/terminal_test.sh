#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the demonstration in tmux: F10 opens the File menu and Enter chooses "Open...";
# in the dialog the typed text replaces the selected pattern, Tab moves the focus to the
# file list, Down picks entries (each shown in the edit field), Enter presses OK and a
# message box shows the choice; Enter closes it, X quits, and the terminal must then be
# restored.
set -euo pipefail
demo="$1"
session="tarn-demo-$$"
socket="tarn-test-$$"
folder="$(mktemp -d)"
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$folder"; }
trap cleanup EXIT
# shellcheck source=../tmux_helpers.sh
source "$(dirname "$0")/../tmux_helpers.sh"
touch "$folder/alpha.hlp" "$folder/beta.hlp"

tmux_ new-session -d -s "$session" -x 80 -y 25 "sh"
tmux_ send-keys -t "$session" "cd '$folder'; export LC_ALL=C.UTF-8 HOME='$folder' XDG_CONFIG_HOME='$folder/config'; clear; echo BEFORE; '$demo'; echo EXITED \$?" Enter
wait_for "Line 1 of the demonstration"
wait_for "Platform demonstration"
tmux_ send-keys -t "$session" F10
wait_for "Printer Setup..."
tmux_ send-keys -t "$session" Enter
wait_for "Open Database"
wait_for "Open File Name:   *.*"
tmux_ send-keys -t "$session" -l "zzz"
wait_for "Open File Name:   zzz"
tmux_ send-keys -t "$session" Tab Down
wait_for "Open File Name:   alpha.hlp"
tmux_ send-keys -t "$session" Down
wait_for "Open File Name:   beta.hlp"
tmux_ send-keys -t "$session" Enter
wait_for "Open: beta.hlp"
wait_for "(i) Information"
tmux_ send-keys -t "$session" Enter
for _ in $(seq 1 50); do
  tmux_ capture-pane -p -t "$session" | grep -qF "Open Database" || break
  sleep 0.1
done
tmux_ capture-pane -p -t "$session" | grep -qF "Open Database" && fail "the dialog stayed open"
tmux_ send-keys -t "$session" x
wait_for "EXITED 0"
screen="$(tmux_ capture-pane -p -t "$session")"
grep -qF BEFORE <<<"$screen" || fail "the shell's screen was not restored"
[ "$(tmux_ display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "alternate screen still on"
[ "$(tmux_ display -p -t "$session" '#{cursor_flag}')" = 1 ] || fail "cursor still hidden"
echo PASS
