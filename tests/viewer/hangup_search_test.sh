#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Closes the terminal of the real tarnview while its Global Search runs through ninety
# large databases: the hang-up must end the search and the program, not leave it
# spinning on with no terminal.
set -euo pipefail
tarnview="$1"
tarnhelp="$2"
work="$(mktemp -d)"
session="tarnview-hangup-$$"
socket="tarnview-hangup-test-$$"
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# shellcheck source=../tmux_helpers.sh
source "$(dirname "$0")/../tmux_helpers.sh"

mkdir -p "$work/help" "$work/config"
line='every line of this topic says the same thing again and again'
body="$(for _ in $(seq 1 400); do echo "$line"; done)"
{
  printf '.database long\n'
  for t in $(seq 1 600); do printf '.topic t%d\n%s\n' "$t" "$body"; done
} >"$work/long.src"
"$tarnhelp" build --quiet --fast "$work/long.src" -o "$work/long.hlp"
for n in $(seq 1 90); do cp "$work/long.hlp" "$work/help/l$n.hlp"; done
# No cache folder can be made, so that no indexer outlives the test. The leak checker's
# scan at exit (in a sanitizer build) would be timed too: it is left out.
touch "$work/no-cache"
asan="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

tmux_ new-session -d -s "$session" -x 100 -y 30 "sh"
tmux_ send-keys -t "$session" "export LC_ALL=C.UTF-8 XDG_CONFIG_HOME='$work/config' HELPFILES='$work/help' XDG_CACHE_HOME='$work/no-cache/x' ASAN_OPTIONS='$asan'" Enter
tmux_ send-keys -t "$session" "clear; sh -c 'echo \$\$ >\"$work/pid\"; exec \"$tarnview\"'" Enter
wait_for "every line of this topic"
tmux_ send-keys -t "$session" g
wait_for "Topic to find:"
# Letters the text holds, in an order it does not: every topic must be read to know.
tmux_ send-keys -t "$session" -l "thing again says"
tmux_ send-keys -t "$session" Enter
# Workers may read even this much before a screen is captured: the terminal is closed once
# the status box shows, or after half a second.
for _ in $(seq 1 50); do
  tmux_ capture-pane -p -t "$session" | grep -qF "Global Search Status" && break
  sleep 0.01
done
pid="$(cat "$work/pid")"
# Running, or ended but not yet reaped by whoever inherited it (the shell is gone too).
running() {
  local state
  state="$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}
tmux_ kill-session -t "$session"
for waited in $(seq 0 50); do
  running || break
  sleep 0.02
done
if running; then
  kill -KILL "$pid"
  echo "FAIL: tarnview still ran a second after its terminal closed"
  exit 1
fi
echo "hang-up during Global Search: ended within $((waited * 20)) ms"
