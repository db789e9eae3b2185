#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the demonstration headless from a script: prints (F2) to the default printer, a
# PDF file that pdftotext must read back; opens the modeless status dialog (G) and closes
# it with Escape; walks the radio buttons of Paste Mode and leaves it with Escape.
set -euo pipefail
demo="$1"
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
fail() { echo "FAIL: $1"; cat "$folder/screens"; exit 1; }
cat > "$folder/script" <<'LINES'
key F2
screen
key Enter
key g
screen
key Escape
screen
key Alt+o
key Enter
key Down
screen
key Escape
key x
LINES
HOME="$folder" XDG_CONFIG_HOME="$folder/config" TARNVIEW_BACKEND=headless \
  TARNVIEW_SCRIPT="$folder/script" "$demo" > "$folder/screens" || fail "exit status $?"
screen() { awk -v n="$1" 'BEGIN { RS = "\f\n" } NR == n' "$folder/screens"; }
screen 1 | grep -qF "Printed on PDF Printer." || fail "no report of the print"
[ -f "$folder/WinTarnview - the demonstration.pdf" ] || fail "no PDF written"
if command -v pdftotext >/dev/null; then
  text="$(pdftotext -layout "$folder/WinTarnview - the demonstration.pdf" -)"
  grep -qF "Platform demo" <<<"$text" || fail "the PDF lacks the heading"
  grep -qF "Line 100 of the demonstration" <<<"$text" || fail "the PDF lacks the last line"
fi
screen 2 | grep -qF "Press ESC or Cancel button to abort search." || fail "no status dialog"
screen 3 | grep -qF "Global Search Status" && fail "the status dialog stayed"
screen 4 | grep -qF "(•) File" || fail "Down did not check File"
echo PASS
