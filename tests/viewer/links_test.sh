#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads an imported man page in the real tarnview under tmux, as a new user would: its
# links are underlined, the status line says where the view is, "/needle" with n, n and N
# moves between the matches (the current one in yellow), and a double click on a word
# that names no topic says so and leaves the page where it was scrolled.
set -euo pipefail
tarnview="$1"
tarnhelp="$2"
command -v mandoc >/dev/null || command -v man >/dev/null || { echo "SKIP: no mandoc or man"; exit 77; }
work="$(mktemp -d)"
session="tarnview-$$"
socket="tarnview-links-$$"
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# shellcheck source=../tmux_helpers.sh
source "$(dirname "$0")/../tmux_helpers.sh"

{
  printf '.TH FOO 1\n.SH NAME\nfoo \\- finds things\n.SH DESCRIPTION\n.nf\n'
  for n in $(seq 1 70); do
    case $n in
      10) echo "line $n the needle one" ;;
      40) echo "line $n the needle two" ;;
      65) echo "line $n the needle three" ;;
      *) echo "line $n of hay" ;;
    esac
  done
  printf '.fi\n.SH SEE ALSO\n.BR bar (1)\n'
} >"$work/foo.1"
printf '.TH BAR 1\n.SH NAME\nbar \\- a second page\n' >"$work/bar.1"
"$tarnhelp" import --from man --name foo "$work/foo.1" "$work/bar.1" -o "$work/man.src" 2>/dev/null
"$tarnhelp" build --quiet "$work/man.src" -o "$work/man.hlp"

mkdir -p "$work/config"
tmux_ new-session -d -s "$session" -x 80 -y 25 "sh"
tmux_ send-keys -t "$session" "clear; export LC_ALL=C.UTF-8 XDG_CONFIG_HOME='$work/config' HELPFILES=''" Enter
tmux_ send-keys -t "$session" "'$tarnview' '$work/man.hlp' 'foo(1)'; echo EXITED \$?" Enter
wait_for "line 1 of hay"
# The status line: the database, the lines on screen and how far down they are; the link
# to bar(1) underlined in the link colour, green.
wait_for "lines 1-21 of "
tmux_ capture-pane -p -t "$session" | tail -1 | grep -qE '^ foo  lines 1-21 of [0-9]+  [0-9]+%  .*q quit' ||
  fail "no status line"
tmux_ send-keys -t "$session" End
wait_for "bar(1)"
wait_for "100%"
line="$(tmux_ capture-pane -p -e -t "$session" | grep -F "bar(1)")"
printf '%s' "$line" | grep -qF $'\e[4m\e[38;5;40mbar(1)' || fail "the link is not underlined in green: $(printf '%q' "$line")"
tmux_ send-keys -t "$session" Home
wait_for "lines 1-21 of "

# The current match in yellow on black: on the line numbered "$1".
current_on() {
  for _ in $(seq 1 50); do
    tmux_ capture-pane -p -e -t "$session" | grep -F "line $1 the " |
      grep -qF $'\e[38;5;226m\e[48;5;16mneedle' && return 0
    sleep 0.1
  done
  fail "the current match is not on line $1"
}
tmux_ send-keys -t "$session" "/needle" Enter
current_on 10
tmux_ send-keys -t "$session" n
current_on 40
tmux_ send-keys -t "$session" n
current_on 65
tmux_ send-keys -t "$session" N
current_on 40
# Escape ends the matches (a lone Escape is told from a key's sequence by a pause).
tmux_ send-keys -t "$session" Escape
for _ in $(seq 1 50); do
  tmux_ capture-pane -p -e -t "$session" | grep -qF $'\e[48;5;16mneedle' || break
  sleep 0.1
done
tmux_ capture-pane -p -e -t "$session" | grep -qF $'\e[48;5;16mneedle' && fail "Escape left the marks"

# A double click on "hay" (no topic of that name): the box, then the same lines as before.
before="$(tmux_ capture-pane -p -t "$session" | sed -n 4,23p)"
row="$(tmux_ capture-pane -p -t "$session" | grep -n "of hay" | head -1 | cut -d: -f1)"
column="$(tmux_ capture-pane -p -t "$session" | sed -n "${row}p" | awk '{ print index($0, "hay") + 1 }')"
click=$'\e[<0;'"$column;$row"$'M\e[<0;'"$column;$row"m
tmux_ send-keys -t "$session" -l "$click$click"
wait_for "Context Topic not Found: hay"
tmux_ send-keys -t "$session" Enter
wait_gone "Context Topic not Found"
sleep 0.3
after="$(tmux_ capture-pane -p -t "$session" | sed -n 4,23p)"
[ "$before" = "$after" ] || fail "the failed lookup moved the page"
tmux_ send-keys -t "$session" q
wait_for "EXITED 0"
echo PASS
