#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The exported web site in a real browser: a fixture of two databases with cross-database
# links and a long topic is built, exported and opened in headless Chromium, which clicks a
# hotspot, scrolls, searches and reads the colours back (site_check.html) at 1280 and 390
# pixels. Every page must pass an HTML5 check, and the bundled help is exported and checked
# the same way.
set -euo pipefail
tarnhelp=$1
bundled=$2
scratch=$3/export-site-test
here=$(cd "$(dirname "$0")" && pwd)
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ] || ! command -v tidy >/dev/null; then
  echo "SKIP: chromium or tidy is missing"
  exit 77
fi
rm -rf "$scratch"
mkdir -p "$scratch"
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$scratch/site" "$scratch/bundled" "$scratch/profile"' EXIT
cd "$scratch"
cat >alpha.src <<'SRC'
.database alpha
.topic h.contents
:nAlpha: Contents
:z 1
 Alpha contents
Go to [[the first topic|first]] or to [[beta's intro|beta.hlp!intro]].
A {{1:red}} word and a {{6:green on black}} word, and https://example.org/a_(b).
A [[broken link|nowhere]] here.
.topic first
:nFirst topic
First topic text with the word zebra.

A paragraph of prose wrapped as the viewer shows it, at a width of seventy
columns or so, flows again on a screen too narrow for its lines.
SRC
cat >beta.src <<'SRC'
.database beta
.topic h.contents
:nBeta: Contents
Beta's contents: [[intro]].
.topic intro
:nBeta intro
:z 2
 Beta intro heading
 second frozen line
Back to [[alpha|alpha.hlp!h.contents]].
SRC
{ printf '.database long\n.topic h.contents\n:nLong\n:z 2\n Long topic heading\n'
  printf 'Key         Does                                        and more columns\n'
  printf 'Down        the next line of a rather long table row that runs on and on past the screen\n\n'
  for i in $(seq 1 300); do echo "Line $i of a long topic."; done; } >long.src
for name in alpha beta long; do "$tarnhelp" build --quiet "$name.src" -o "$name.hlp"; done
"$tarnhelp" export --html site --title "Two books" alpha.hlp beta.hlp long.hlp 2>/dev/null
"$tarnhelp" export --html bundled "$bundled" 2>/dev/null

for page in $(find site bundled -name '*.html'); do
  problems=$(tidy -e -q "$page" 2>&1 | grep -v '^$' || true)
  [ -z "$problems" ] || { echo "FAIL: $page is not valid HTML5: $problems"; exit 1; }
done

# The pages are served from loopback so that the check page may look into its frame.
cp "$here/site_check.html" site/
cp "$here/site_check.html" bundled/
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory . >/dev/null 2>&1 &
server=$!
for _ in $(seq 1 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/site/index.html')" 2>/dev/null && break
  sleep 0.1
done
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --hide-scrollbars --user-data-dir="$scratch/profile")
[ "$(id -u)" = 0 ] && flags+=(--no-sandbox)
# check SITE WIDTH QUERY [fixture]: the check page's verdict, and a picture of the search.
check() {
  local url="http://127.0.0.1:$port/$1/site_check.html?width=$2&query=$3${4:+&fixture=1}" result
  result=$(timeout 120 "$browser" "${flags[@]}" --window-size="$2,760" --virtual-time-budget=30000 \
    --dump-dom "$url" 2>/dev/null | sed -n 's|.*<pre id="result">\([^<]*\)</pre>.*|\1|p' || true)
  [ "$result" = "RESULT: PASS" ] || { echo "FAIL: $1 at $2 pixels: ${result:-the check page did not finish}"; exit 1; }
  timeout 120 "$browser" "${flags[@]}" --window-size="$2,760" --virtual-time-budget=30000 \
    --screenshot="$scratch/$1-$2.png" "$url" >/dev/null 2>&1
  [ -s "$scratch/$1-$2.png" ] || { echo "FAIL: no screenshot of $1 at $2 pixels"; exit 1; }
}
for width in 1280 390; do
  check site "$width" zebra fixture
  check bundled "$width" hotspot
done
echo "export: valid pages; headings, links, frozen header, search, colours and narrow screens" \
     "work in Chromium (screenshots: $scratch/*.png)"
