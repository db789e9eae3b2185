#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Ends tarnhelp while the man page renderer it started is still at work (a renderer
# that never finishes stands in for mandoc): by SIGTERM, SIGINT and SIGHUP, which it
# can see, and by SIGKILL, which it cannot. No renderer may be left running.
set -euo pipefail
# Job control, so that a job started with & does not ignore SIGINT.
set -m
tarnhelp="$1"
work="$(mktemp -d -p "${TMPDIR:-/tmp}")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/mandoc" <<SCRIPT
#!/bin/sh
echo \$\$ >"$work/renderer"
while :; do :; done
SCRIPT
chmod +x "$work/bin/mandoc"
printf '.TH PAGE 1\n.SH NAME\npage\n' >"$work/page.1"

running() {
  local state
  state="$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

for signal in TERM INT HUP KILL; do
  rm -f "$work/renderer"
  PATH="$work/bin:$PATH" "$tarnhelp" import --from man "$work/page.1" -o "$work/page.src" \
    2>/dev/null &
  tarnhelp_pid=$!
  for _ in $(seq 1 200); do [ -s "$work/renderer" ] && break; sleep 0.02; done
  renderer="$(cat "$work/renderer")"
  kill "-$signal" "$tarnhelp_pid"
  wait "$tarnhelp_pid" 2>/dev/null || true
  for _ in $(seq 1 100); do running "$renderer" || break; sleep 0.02; done
  if running "$renderer"; then
    kill -KILL "$renderer"
    echo "FAIL: SIG$signal to tarnhelp left its renderer running"
    exit 1
  fi
done
echo "bounded children: ok"
