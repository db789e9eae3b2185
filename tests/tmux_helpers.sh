# SPDX-License-Identifier: MIT
# Shared by the tests that drive a program in tmux. The sourcing script sets `session`
# and `socket` first and cleans up with `tmux_ kill-server` on exit.
tmux_() { tmux -L "$socket" "$@"; }
fail() { echo "FAIL: $1"; tmux_ capture-pane -p -t "$session"; exit 1; }
# Waits up to five seconds for a text to appear on (or leave) the screen.
wait_for() {
  for _ in $(seq 1 50); do
    tmux_ capture-pane -p -t "$session" | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "never saw: $1"
}
wait_gone() {
  for _ in $(seq 1 50); do
    tmux_ capture-pane -p -t "$session" | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  fail "still see: $1"
}
