#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sends each signal that ends a program by default to the real tarnview on a tmux
# pseudo-terminal and checks that the terminal is left as the shell had it: the same
# `stty -a`, the alternate screen off, the cursor shown. SIGPIPE is ignored: the viewer
# goes on and quits with X. SIGTSTP stops it with the terminal restored, and `fg` brings
# its screen back.
set -euo pipefail
tarnview="$1"
tarnhelp="$2"
work="$(mktemp -d)"
session="tarnview-signals-$$"
socket="tarnview-signals-test-$$"
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# shellcheck source=../tmux_helpers.sh
source "$(dirname "$0")/../tmux_helpers.sh"

mkdir -p "$work/help" "$work/config"
printf '.database signals\n.topic h.contents\n:n Signal contents\nA line of text\n' >"$work/s.src"
"$tarnhelp" build --quiet "$work/s.src" -o "$work/help/s.hlp"

tmux_ new-session -d -s "$session" -x 80 -y 25 "sh"
tmux_ send-keys -t "$session" "export LC_ALL=C.UTF-8 XDG_CONFIG_HOME='$work/config' HELPFILES='$work/help'" Enter
tmux_ send-keys -t "$session" "stty -a >'$work/before'; clear" Enter

# The signal, and whether it ends the viewer ("ends"), the viewer goes on ("goes-on")
# until X quits it, or it stops until `fg` ("stops").
while read -r signal ending; do
  rm -f "$work/pid" "$work/after"
  tmux_ send-keys -t "$session" "clear; sh -c 'echo \$\$ >\"$work/pid\"; exec \"$tarnview\"'; stty -a >'$work/after'; echo DONE $signal | tr D d" Enter
  wait_for "Signal contents"
  kill "-$signal" "$(cat "$work/pid")"
  if [ "$ending" = goes-on ]; then
    sleep 0.3
    tmux_ capture-pane -p -t "$session" | grep -qF "Signal contents" || fail "SIG$signal ended the viewer"
    tmux_ send-keys -t "$session" x
  fi
  wait_for "dONE $signal"
  for _ in $(seq 1 50); do [ -s "$work/after" ] && break; sleep 0.1; done
  diff "$work/before" "$work/after" >/dev/null || fail "SIG$signal left the mode changed: $(diff "$work/before" "$work/after")"
  [ "$(tmux_ display -p -t "$session" '#{alternate_on}')" = 0 ] || fail "SIG$signal left the alternate screen on"
  [ "$(tmux_ display -p -t "$session" '#{cursor_flag}')" = 1 ] || fail "SIG$signal left the cursor hidden"
  [ "$(tmux_ display -p -t "$session" '#{mouse_button_flag}')" = 0 ] || fail "SIG$signal left mouse reporting on"
  if [ "$ending" = stops ]; then
    tmux_ send-keys -t "$session" "clear; fg" Enter
    wait_for "Signal contents"
    [ "$(tmux_ display -p -t "$session" '#{alternate_on}')" = 1 ] || fail "fg did not bring the screen back"
    tmux_ send-keys -t "$session" x
    wait_gone "Signal contents"
  fi
done <<'TABLE'
USR1 ends
USR2 ends
ALRM ends
PIPE goes-on
XCPU ends
XFSZ ends
VTALRM ends
PROF ends
TERM ends
TSTP stops
HUP ends
TABLE
echo PASS
