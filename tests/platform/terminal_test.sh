#!/usr/bin/env bash
# Runs the demonstration in tmux: F10 opens the File menu, Enter chooses "Open...", a
# message box shows, Enter closes it, X quits; the terminal must then be restored.
set -euo pipefail
demo="$1"
session="tarn-demo-$$"
socket="tarn-test-$$"
tmux_() { tmux -L "$socket" "$@"; }
cleanup() { tmux_ kill-server 2>/dev/null || true; }
trap cleanup EXIT
fail() { echo "FAIL: $1"; tmux_ capture-pane -p -t "$session"; exit 1; }
wait_for() {
  for _ in $(seq 1 50); do
    tmux_ capture-pane -p -t "$session" | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "never saw: $1"
}

tmux_ new-session -d -s "$session" -x 80 -y 25 "sh"
tmux_ send-keys -t "$session" "clear; echo BEFORE; '$demo'; echo EXITED \$?" Enter
wait_for "Line 1 of the demonstration"
wait_for "Platform demonstration"
tmux_ send-keys -t "$session" F10
wait_for "Printer Setup..."
tmux_ send-keys -t "$session" Enter
wait_for "Command 100 chosen."
wait_for "/!\\ Warning"
tmux_ send-keys -t "$session" Enter
for _ in $(seq 1 50); do
  tmux_ capture-pane -p -t "$session" | grep -qF "Command 100" || break
  sleep 0.1
done
tmux_ send-keys -t "$session" x
wait_for "EXITED 0"
screen="$(tmux_ capture-pane -p -t "$session")"
grep -qF BEFORE <<<"$screen" || fail "the shell's screen was not restored"
[ "$(tmux_ display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "alternate screen still on"
[ "$(tmux_ display -p -t "$session" '#{cursor_flag}')" = 1 ] || fail "cursor still hidden"
echo PASS
