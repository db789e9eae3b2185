#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs `tarnhelp show` in tmux: a topic taller than the screen opens in the pager (less,
# with colours), q leaves it; a short topic is printed straight to the terminal; PAGER=cat
# prints the tall one too. Without $PAGER the system's `pager` comes before less; with
# neither installed, or with --no-pager, the tall topic is printed as it is.
set -euo pipefail
tarnhelp="$1"
work="$(mktemp -d -p "${TMPDIR:-/tmp}")"
session="tarnhelp-$$"
socket="tarnhelp-test-$$"
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
# shellcheck source=../tmux_helpers.sh
source "$(dirname "$0")/../tmux_helpers.sh"

{
  printf '.database pager\n.topic tall\n{{1:Red heading}}\n'
  for n in $(seq 1 80); do printf 'Tall line %d\n' "$n"; done
  printf '.topic short\nJust one line\n'
} >"$work/pager.src"
"$tarnhelp" build --quiet "$work/pager.src" -o "$work/pager.hlp"

tmux_ new-session -d -s "$session" -x 80 -y 24 "sh"
tmux_ send-keys -t "$session" "clear; unset PAGER LESS; cd '$work'" Enter
# Each run ends with a mark of its own, so that a mark left on the screen by the run
# before is never taken for its end.
tmux_ send-keys -t "$session" "'$tarnhelp' show pager.hlp tall; echo EXITED-less \$?" Enter
wait_for "Tall line 20"
tmux_ capture-pane -p -t "$session" | grep -qF "EXITED" && fail "a tall topic was not paged"
tmux_ capture-pane -p -e -t "$session" | grep -qF $'\e[31m' || fail "the pager lost the colours"
tmux_ send-keys -t "$session" q
wait_for "EXITED-less 0"
tmux_ send-keys -t "$session" "clear; '$tarnhelp' show pager.hlp short; echo EXITED-short \$?" Enter
wait_for "EXITED-short 0"
tmux_ capture-pane -p -t "$session" | grep -qF "Just one line" || fail "the short topic was not shown"
tmux_ send-keys -t "$session" "clear; PAGER=cat '$tarnhelp' show pager.hlp tall; echo EXITED-cat \$?" Enter
wait_for "Tall line 80"
wait_for "EXITED-cat 0"

# A `pager` of the system's own, found on PATH before less.
mkdir "$work/bin"
printf '#!/bin/sh\necho "PAGED BY pager, LESS=$LESS"\ncat >/dev/null\n' >"$work/bin/pager"
chmod +x "$work/bin/pager"
tmux_ send-keys -t "$session" "clear; PATH='$work/bin':\$PATH '$tarnhelp' show pager.hlp tall; echo EXITED-pager \$?" Enter
wait_for "PAGED BY pager, LESS=FRX"
wait_for "EXITED-pager 0"
# No pager at all (only the shell, which is named by its path), and --no-pager.
n=0
for run in "PATH=/nowhere '$tarnhelp' show pager.hlp tall" \
  "PATH='$work/bin':\$PATH '$tarnhelp' show --no-pager pager.hlp tall"; do
  n=$((n + 1))
  tmux_ send-keys -t "$session" "clear; $run; echo EXITED-plain$n \$?" Enter
  wait_for "EXITED-plain$n 0"
  tmux_ capture-pane -p -t "$session" | grep -qF "Tall line 80" || fail "not shown: $run"
  tmux_ capture-pane -p -t "$session" | grep -qF "PAGED BY" && fail "paged: $run"
done
echo "show pager: ok"
