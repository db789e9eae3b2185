#!/usr/bin/env bash
# The exported web site in a real browser: a fixture of two databases with cross-database
# links and a long topic is built, exported and opened in headless Chromium, which clicks a
# hotspot, scrolls, searches and reads the colours back (site_check.html). Every page must
# pass an HTML5 check, and the bundled help is exported and checked the same way.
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
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$scratch/site" "$scratch/bundled"' EXIT
cd "$scratch"
cat >alpha.src <<'SRC'
.database alpha
.topic h.contents
:nAlpha: Contents
:z 1
 Alpha contents
Go to [[the first topic|first]] or to [[beta's intro|beta.hlp!intro]].
A {{1:red}} word and a {{6:green on black}} word.
A [[broken link|nowhere]] here.
.topic first
:nFirst topic
First topic text with the word zebra.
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
{ printf '.database long\n.topic h.contents\n:nLong\n:z 1\n Long topic heading\n'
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
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory site >/dev/null 2>&1 &
server=$!
for _ in $(seq 1 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" 2>/dev/null && break
  sleep 0.1
done
flags=(--headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$scratch/profile")
result=$(timeout 60 "$browser" "${flags[@]}" --virtual-time-budget=10000 --dump-dom \
  "http://127.0.0.1:$port/site_check.html" 2>/dev/null |
  sed -n 's|.*<pre id="result">\([^<]*\)</pre>.*|\1|p' || true)
[ "$result" = "RESULT: PASS" ] || { echo "FAIL: ${result:-the check page did not finish}"; exit 1; }

# A picture of a page opened straight from the files, kept beside the test's output.
timeout 60 "$browser" "${flags[@]}" --window-size=900,600 --screenshot="$scratch/alpha-contents.png" \
  "file://$scratch/site/alpha/h.contents.html" >/dev/null 2>&1
[ -s "$scratch/alpha-contents.png" ] || { echo "FAIL: no screenshot"; exit 1; }
echo "export: valid pages; links, frozen header, search and colours work in Chromium" \
     "(screenshot: $scratch/alpha-contents.png)"
