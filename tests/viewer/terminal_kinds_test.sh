#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real tarnview on the terminals people have, in tmux: the Linux console's function
# keys, a TERM without terminfo, the C locale's line drawing, NO_COLOR, a terminal without
# an alternate screen, a resize that gives a dialog back, the cells written for a key,
# and output that is not a terminal.
set -euo pipefail
tarnview="$1"
tarnhelp="$2"
work="$(mktemp -d)"
session="tarnview-kinds-$$"
socket="tarnview-kinds-test-$$"
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# shellcheck source=../tmux_helpers.sh
source "$(dirname "$0")/../tmux_helpers.sh"

mkdir -p "$work/help" "$work/config"
{
  printf '.database kinds\n.topic h.contents\n:n Kinds contents\nHeading café\n'
  printf 'Go to [[the second topic|second]] from here\n'
  for n in $(seq 1 60); do printf 'Body line %d\n' "$n"; done
  printf '.topic second\n:n Second topic\nThe second text\n'
} >"$work/kinds.src"
"$tarnhelp" build --quiet "$work/kinds.src" -o "$work/help/kinds.hlp"

start() {  # TERM, locale, more variables: the viewer with a fresh screen
  tmux_ send-keys -t "$session" "clear; TERM=$1 LC_ALL=$2 $3 '$tarnview'; echo EXITED \$?" Enter
}
escapes() { tmux_ capture-pane -e -p -t "$session"; }
# Fails when any SGR sequence on the screen sets a colour (defaults 39 and 49 are not).
no_colours() {
  python3 -c '
import re, sys
for params in re.findall(r"\x1b\[([0-9;:]*)m", sys.stdin.read()):
    for p in filter(None, re.split("[;:]", params)):
        n = int(p)
        if 30 <= n <= 38 or 40 <= n <= 48 or 90 <= n <= 107:
            sys.exit("colour " + params)'
}

tmux_ new-session -d -s "$session" -x 80 -y 25 "sh"
# HOME holds what Print Topic writes.
tmux_ send-keys -t "$session" "export HOME='$work' XDG_CONFIG_HOME='$work/config' HELPFILES='$work/help'" Enter

# The Linux console: F2 ("ESC [ [ B") is Print Topic, not Back's "B"; F4 and F5 are not
# "D" and "E" (Duplicate and Continue Search); F3 quits.
start linux C.UTF-8 ""
wait_for "Kinds contents"
tmux_ send-keys -t "$session" Tab Enter
wait_for "The second text"
tmux_ send-keys -t "$session" -l $'\e[[B'
wait_for "Printed to"
tmux_ send-keys -t "$session" Enter
wait_gone "Printed to"
tmux_ send-keys -t "$session" -l $'\e[[D\e[[E'
sleep 0.5
screen="$(tmux_ capture-pane -p -t "$session")"
grep -qF "The second text" <<<"$screen" || fail "a function key of the Linux console ran Back"
grep -qF "Search" <<<"$screen" && fail "F4 or F5 of the Linux console ran a search"
tmux_ send-keys -t "$session" -l $'\e[[C'
wait_for "EXITED 0"

# A TERM without a terminfo entry: the message and 2 at once.
tmux_ send-keys -t "$session" "clear; TERM=xterm-nosuch LC_ALL=C.UTF-8 '$tarnview'; echo EXITED \$?" Enter
for _ in $(seq 1 10); do
  tmux_ capture-pane -p -t "$session" | grep -qF "EXITED 2" && break
  sleep 0.1
done
tmux_ capture-pane -p -t "$session" | grep -qF "EXITED 2" || fail "no exit with 2 within a second"
wait_for "tarnview: the terminal 'xterm-nosuch' is not known (no terminfo entry)"

# UTF-8 draws the menu's frame as "┌"; the C locale draws it with the terminal's line
# drawing set, and "é" as "e".
start tmux-256color C.UTF-8 ""
wait_for "Heading café"
tmux_ send-keys -t "$session" F10
wait_for "┌──"
tmux_ send-keys -t "$session" Escape x
wait_for "EXITED 0"
start tmux-256color C ""
wait_for "Heading cafe"
tmux_ send-keys -t "$session" F10
wait_for "Printer Setup"
escapes | grep -qF $'\x0elqqq' || fail "no line-drawing frame in the C locale"
tmux_ send-keys -t "$session" Escape x
wait_for "EXITED 0"

# NO_COLOR: not one colour, and the picked hotspot in reverse video.
start tmux-256color C.UTF-8 "NO_COLOR=1"
wait_for "Kinds contents"
tmux_ send-keys -t "$session" Tab
sleep 0.3
escapes | no_colours || fail "NO_COLOR still gave colours"
# (Underlined too, as every hotspot is.)
escapes | grep -F "the second topic" | grep -qF $'\e[4;7mthe second topic' ||
  fail "the picked hotspot is not in reverse video"
tmux_ send-keys -t "$session" x
wait_for "EXITED 0"

# A key that changes nothing writes nothing; a line scrolled writes far less than a screen.
start tmux-256color C.UTF-8 ""
wait_for "Body line 5"
sleep 0.3
tmux_ pipe-pane -o -t "$session" "cat >>'$work/written'"
tmux_ send-keys -t "$session" Up
sleep 0.5
[ ! -s "$work/written" ] || fail "Up at the top wrote $(wc -c <"$work/written") bytes"
tmux_ send-keys -t "$session" Down
wait_gone "Heading café"
sleep 0.3
tmux_ pipe-pane -t "$session"
written=$(wc -c <"$work/written")
# (The status line's new numbers are part of it.)
[ "$written" -gt 0 ] && [ "$written" -lt 600 ] || fail "a one-line scroll wrote $written bytes"

# History open while the terminal shrinks to 40x10 and grows back: its buttons return.
tmux_ send-keys -t "$session" i
wait_for "Topic History"
tmux_ resize-window -t "$session" -x 40 -y 10
wait_for "Terminal too small; Escape closes it"
tmux_ resize-window -t "$session" -x 80 -y 25
wait_for "Cancel"
wait_for "Topic History"
tmux_ send-keys -t "$session" Escape
wait_gone "Topic History"
tmux_ send-keys -t "$session" x
wait_for "EXITED 0"

# No alternate screen (vt100): the screen is cleared and the prompt comes on the last row.
start vt100 C.UTF-8 ""
wait_for "Kinds contents"
tmux_ send-keys -t "$session" x
wait_for "EXITED 0"
tmux_ capture-pane -p -t "$session" | grep -qF "Body line" && fail "the last screen stayed"
[ "$(tmux_ display -p -t "$session" '#{cursor_y}')" -ge 23 ] || fail "the prompt is not at the bottom"

# Output that is not a terminal: the start topic as text, and 0, from HELPFILES and from a
# file named on the command line.
export XDG_CONFIG_HOME="$work/config" HELPFILES="$work/help"
text="$(LC_ALL=C.UTF-8 "$tarnview" | cat; echo "status ${PIPESTATUS[0]}")"
grep -qxF "Heading café" <<<"$text" || fail "the piped text lacks the heading: $text"
grep -qxF "Body line 60" <<<"$text" || fail "the piped text lacks the last line"
grep -qxF "status 0" <<<"$text" || fail "piped: $(tail -1 <<<"$text")"
text="$(HELPFILES= LC_ALL=C.UTF-8 "$tarnview" "$work/help/kinds.hlp" | cat; echo "status ${PIPESTATUS[0]}")"
grep -qxF "Go to the second topic from here" <<<"$text" || fail "FILE piped: $text"
grep -qxF "status 0" <<<"$text" || fail "FILE piped: $(tail -1 <<<"$text")"
text="$(LC_ALL=C.UTF-8 "$tarnview" second | cat)"
[ "$text" = "The second text" ] || fail "the named topic piped: $text"
set +e
LC_ALL=C.UTF-8 "$tarnview" -u no.such.topic >"$work/out" 2>"$work/err"
status=$?
set -e
[ "$status" = 3 ] || fail "-u with a missing topic piped gave $status"
grep -qxF "tarnview: Topic not found in any database." "$work/err" || fail "$(cat "$work/err")"
echo PASS
