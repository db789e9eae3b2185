#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tarnhelp import and export, driven as a user would: documents of each kind are imported,
built and read back with `tarnhelp dump --json`; exported Markdown is imported again."""
import bz2
import glob
import gzip
import json
import lzma
import os
import re
import shutil
import subprocess
import sys
import tempfile

TARNHELP = sys.argv[1]
failures = []


def run(*args, stdin=None):
    result = subprocess.run([TARNHELP, *args], input=stdin, capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError(f"tarnhelp {' '.join(args)}: {result.returncode}: {result.stderr}")
    return result


def check(what, ok, detail=""):
    if not ok:
        failures.append(f"{what} {detail}".strip())


def colour_at(line, column):
    """The attribute of column `column` (from 1) of a dumped line: 0 past its runs."""
    at = 1
    for attribute, length in line["attrs"]:
        if length == 0xFFFF or column < at + length:
            return attribute
        at += length
    return 0


def topics_of(help_file):
    """{name: {"title", "lines", "hotspots", "attrs"}} for every named topic."""
    dump = json.loads(run("dump", "--json", help_file).stdout)
    topics = {}
    for database in dump["databases"]:
        for topic in database["topics"]:
            name = topic["name"].split("!", 1)[1]
            lines = [line["text"] for line in topic["lines"]]
            topics[name] = {
                "title": next((l[2:] for l in lines if l.startswith(":n")), ""),
                "lines": [l for l in lines if not l.startswith(":")],
                "hotspots": [h.get("target") for line in topic["lines"] for h in line["hotspots"]],
                "attrs": {a for line in topic["lines"] for a, _ in line["attrs"]},
                "link_colours": {colour_at(line, h["first"]) for line in topic["lines"] for h in line["hotspots"]},
            }
    return topics


def build(folder, kind, *files, extra=()):
    source = os.path.join(folder, "out.src")
    report = run("import", "--from", kind, *extra, *files, "-o", source).stderr
    help_file = os.path.join(folder, "out.hlp")
    run("build", "--quiet", source, "-o", help_file)
    return topics_of(help_file), report, help_file


def write(folder, name, text, mode="w"):
    path = os.path.join(folder, name)
    with open(path, mode) as out:
        out.write(text)
    return path


GUIDE = """# Guide

Intro with \u201ccurly quotes\u201d, an en\u2013dash, \u00a9 and a \u2010 hyphen.

## First steps

Some *emphasis*, **strong**, `code`, a [link to keys](#keys) and [the other](other.md#elsewhere).

- one item
- two item with a long text that goes on and on and on and on and on and on and on and on
  1. nested one

| Key | Does |
|-----|------|
| F1  | Help |

```
code block line
```

## Keys

Back to [first steps](#first-steps).
"""
OTHER = """## Elsewhere

Back to the [guide's keys](guide.md#keys).
"""


def markdown_cases(folder):
    guide = write(folder, "guide.md", GUIDE)
    other = write(folder, "other.md", OTHER)
    topics, report, help_file = build(folder, "markdown", guide, other)
    check("markdown: a topic per heading", {"h.contents", "guide", "first-steps", "keys", "elsewhere"} <= set(topics),
          str(sorted(topics)))
    first = topics.get("first-steps", {"hotspots": [], "attrs": set(), "lines": [], "title": ""})
    check("markdown: the heading is the title", first["title"] == "First steps", first["title"])
    check("markdown: links to headings and to other documents", first["hotspots"] == ["keys", "elsewhere"],
          str(first["hotspots"]))
    check("markdown: emphasis, strong and code as colours", {1, 2, 6} <= first["attrs"], str(first["attrs"]))
    check("markdown: list items with nesting", "  1. nested one" in first["lines"], str(first["lines"]))
    check("markdown: lines fit 78 columns", all(len(l) <= 78 for t in topics.values() for l in t["lines"]))
    check("markdown: a table laid out in columns", "F1  \u2502 Help" in first["lines"], str(first["lines"]))
    check("markdown: a code block indented", "    code block line" in first["lines"])
    check("markdown: a link back from the other document", topics["elsewhere"]["hotspots"] == ["keys"])
    check("markdown: links in the bundled help's link colour", first["link_colours"] == {2},
          str(first["link_colours"]))
    contents = topics["h.contents"]["hotspots"]
    check("markdown: the contents topic lists the topics", contents[:2] == ["guide", "first-steps"], str(contents))
    guide_text = " ".join(topics["guide"]["lines"])
    check("markdown: typographic characters transliterated",
          '"curly quotes", an en-dash, (c) and a - hyphen' in guide_text, guide_text)
    check("markdown: the report names what was replaced", "replaced" in report and "(c)" in report, report)

    # Exported as Markdown and imported again, the names and links come back.
    exported = os.path.join(folder, "exported")
    run("export", "--markdown", exported, help_file)
    pages = sorted(os.path.join(root, f) for root, _, files in os.walk(exported) for f in files
                   if f.endswith(".md") and f != "index.md")
    steps_md = open(next(p for p in pages if os.path.basename(p) == "first-steps.md")).read()
    check("markdown export: a table in columns is a fenced block",
          re.search(r"(?m)^```\n(?:.*\n)*?F1  \u2502 Help\n(?:.*\n)*?```$", steps_md) is not None, steps_md)
    again, _, _ = build(folder, "markdown", *pages)
    for name in ("first-steps", "keys", "elsewhere"):
        check(f"round trip keeps {name}", name in again, str(sorted(again)))
        if name in again:
            check(f"round trip keeps the links of {name}", again[name]["hotspots"] == topics[name]["hotspots"],
                  f"{again[name]['hotspots']} != {topics[name]['hotspots']}")


WRITTEN = """# Notes

## What's new?

A [link whose text wraps over the margin of the line, as it goes on past the width of one
line](https://example.com/page), [a lost one](#nowhere), [another](gone.md) and
[the second](#whats-new-1).

<details>
<summary>Hidden</summary>
</details>

```
a line of code that is far wider than the seventy-eight columns of a topic, and stays whole
```

| Name | A column whose heading is wide | Another wide column that follows it at once |
|------|--------------------------------|----------------------------------------------|
| x    | y                              | z                                            |

<a id="again"></a>

## What's new?

Back to [the first](#whats-new).
"""


def markdown_as_written_cases(folder):
    doc = write(folder, "notes.md", WRITTEN)
    topics, report, _ = build(folder, "markdown", doc)
    first = topics.get("what-s-new", {"lines": [], "hotspots": []})
    text = "\n".join(first["lines"])
    check("as written: a web address once after its wrapped link text",
          text.count("<https://example.com/page>") == 1 and "line <https://example.com/page>" in text, text)
    check("as written: GitHub's anchors, repeats numbered, reach the headings",
          set(first["hotspots"]) == {"again"} and topics.get("again", {}).get("hotspots") == ["what-s-new"],
          str(first["hotspots"]))
    code = "    a line of code that is far wider than the seventy-eight columns of a topic, and stays whole"
    check("as written: code is never wrapped", code in first["lines"], str(first["lines"]))
    check("as written: a table keeps its columns",
          "x    \u2502 y                              \u2502 z" in first["lines"] and
          "Name \u2502 A column whose heading is wide \u2502 Another wide column that follows it at once"
          in first["lines"], str(first["lines"]))
    expected = [f'tarnhelp: {doc}:6: the link to "#nowhere" leads to no topic of the documents',
                f'tarnhelp: {doc}:6: the link to "gone.md" leads to no topic of the documents',
                f'tarnhelp: {doc}:9: raw HTML left out: <details>']
    check("as written: the report lists what leads nowhere and what was left out",
          report.splitlines()[1:] == expected, report)
    result = run("import", "--json", "--from", "markdown", doc, "-o", os.path.join(folder, "n.src"))
    document = json.loads(result.stdout)
    check("as written: --json carries them",
          document["unresolvedLinks"] == [{"file": doc, "line": 6, "target": "#nowhere"},
                                          {"file": doc, "line": 6, "target": "gone.md"}] and
          document["droppedHtml"] == [{"file": doc, "line": 9, "text": "<details>"}], result.stdout)


# What each character outside code page 437 becomes: its letter without the marks the code
# page lacks, a box or bracket piece as the line it has, a ligature spelt out, and "?" only
# where nothing is close.
NEAREST = [("\u010ce\u0161tina", "Cestina"), ("\u0141\u00f3d\u017a", "L\u00f3dz"),
           ("\u0151 \u0159 \u015f \u011f \u0101", "o r s g a"), ("\u00df", "\u00df"),
           ("\u23aa\u2503", "\u2502\u2502"), ("\u256d\u2501\u256e", "\u250c\u2500\u2510"), ("\ufb01", "fi"),
           ("e\u0301", "e"), ("\u4e2d", "?")]


def transliteration_cases(folder):
    line = " | ".join(text for text, _ in NEAREST)
    expected = " {{x7C}} ".join(form for _, form in NEAREST)
    doc = write(folder, "letters.txt", line + "\n")
    result = run("import", "--json", "--from", "text", doc, "-o", os.path.join(folder, "l.src"))
    source = open(os.path.join(folder, "l.src"), encoding="utf-8").read().splitlines()
    check("nearest forms in the importers", source[-1] == expected, f"{source[-1]!r} != {expected!r}")
    report = json.loads(result.stdout)
    check("nearest forms: the report counts them, and the one without a form",
          report["unknown"] == 2 and {"from": "\u4e2d", "to": "?"} in report["replacements"], result.stdout)
    plain = write(folder, "plain.src", ".topic t\n" + line.replace("|", "/") + "\n")
    run("build", "--quiet", "--translit", plain, "-o", os.path.join(folder, "t.hlp"))
    shown = run("show", os.path.join(folder, "t.hlp"), "t").stdout
    check("nearest forms in build --translit", shown == " / ".join(f for _, f in NEAREST) + "\n", shown)


def first_of(*patterns):
    for pattern in patterns:
        found = sorted(glob.glob(pattern))
        if found:
            return found[0]
    return None


def dumped(folder, kind, *files):
    """The databases of the help file built from the machine's own documents."""
    source = os.path.join(folder, "real.src")
    run("import", "--from", kind, *files, "-o", source)
    help_file = os.path.join(folder, "real.hlp")
    run("build", "--quiet", "--fast", source, "-o", help_file)
    check(f"real {kind}: nothing is reported broken", run("check", help_file).stdout == "",
          run("check", help_file).stdout[:400])
    return json.loads(run("dump", "--json", help_file).stdout)["databases"]


def real_document_cases(folder):
    """This machine's own documents: a compressed README, an Info manual, bash(1)."""
    readme = first_of("/usr/share/doc/*/README.md.gz")
    if not readme:
        print("real documents: no compressed README.md under /usr/share/doc, skipped")
    else:
        with gzip.open(readme, "rt", errors="replace") as text:
            words = [w for w in text.read().split() if w.isalpha() and len(w) > 4][:5]
        databases = dumped(folder, "markdown", readme)
        lines = " ".join(line["text"] for t in databases[0]["topics"] for line in t["lines"])
        check(f"real README: {readme} read as text", all(word in lines for word in words) and "\x1f" not in lines,
              str(words))
    manual = first_of("/usr/share/info/sed.info*", "/usr/share/info/grep.info*", "/usr/share/info/*.info.gz")
    if not manual:
        print("real documents: no Info manual under /usr/share/info, skipped")
    else:
        name = os.path.basename(manual).split(".info")[0]
        opener = gzip.open if manual.endswith(".gz") else open
        with opener(manual, "rt", errors="replace") as text:
            nodes = sum(1 for line in text if line.startswith("File: ") and "Node: " in line)
        databases = dumped(folder, "info", manual)
        topics = databases[0]["topics"]
        check(f"real Info: {manual} a database named {name}", databases[0]["name"] == name[:13],
              databases[0]["name"])
        check(f"real Info: a topic per node, or more for large ones", len(topics) >= nodes > 0,
              f"{len(topics)} topics, {nodes} nodes")
        top = topics[0]["lines"]
        check("real Info: the Top node first, its links frozen",
              top[0]["text"] == ":nTop" and top[1]["text"] == ":z 1" and top[2]["hotspots"], str(top[:3]))
    bash = first_of("/usr/share/man/man1/bash.1.gz", "/usr/share/man/man1/bash.1")
    if not bash or not (shutil.which("mandoc") or shutil.which("man")):
        print("real documents: no bash(1) or no renderer, skipped")
    else:
        databases = dumped(folder, "man", bash)
        titles = [line["text"][2:] for t in databases[0]["topics"] for line in t["lines"][:1]
                  if line["text"].startswith(":n")]
        for section in ("NAME", "SYNOPSIS", "SHELL BUILTIN COMMANDS", "SEE ALSO"):
            check(f"real bash(1): a topic for {section}", f"bash(1): {section}" in titles, str(titles[:12]))
        page = next((t for t in databases[0]["topics"] if t["name"].endswith("!bash(1)")), {"lines": []})
        listed = {h["target"] for line in page["lines"] for h in line["hotspots"]}
        check("real bash(1): the page lists its sections",
              {"bash(1)-shell-builtin-commands", "bash(1)-see-also"} <= listed, str(sorted(listed)[:8]))


def large_topic_case(folder):
    body = "\n\n".join(f"Paragraph {i} " + "with words that fill the line " * 4 for i in range(900))
    big = write(folder, "big.md", "## Big\n\n" + body + "\n")
    topics, report, _ = build(folder, "markdown", big)
    check("a large topic is split into parts", "big-part2" in topics, str(sorted(topics)))
    check("the parts link to each other", "big-part2" in topics.get("big", {"hotspots": []})["hotspots"])
    check("the report says a topic was split", "split" in report, report)


MAN_FOO = """.TH FOO 1
.SH NAME
foo \\- does things
.SH DESCRIPTION
.B foo
reads an
.I input
file. See
.BR bar (1).
"""
MAN_BAR = """.TH BAR 1
.SH NAME
bar \\- the other page
.SH DESCRIPTION
Plain text.
"""


def man_case(folder):
    if not (shutil.which("mandoc") or shutil.which("man")):
        print("man: skipped, neither mandoc nor man is installed")
        return
    foo = write(folder, "foo.1", MAN_FOO)
    bar = write(folder, "bar.1", MAN_BAR)
    topics, _, _ = build(folder, "man", foo, bar)
    page = topics.get("foo(1)", {"title": "", "attrs": set(), "hotspots": []})
    check("man: the NAME line is the title", page["title"] == "foo - does things", page["title"])
    check("man: bold and underline as colours", {1, 2} <= page["attrs"], str(page["attrs"]))
    check("man: a reference to a page imported with it", page["hotspots"] == ["bar(1)"], str(page["hotspots"]))
    check("man: links in the bundled help's link colour", page["link_colours"] == {2}, str(page["link_colours"]))
    check("man: headings in the heading colour", 4 in page["attrs"])


def big_page(name, sections):
    words = "a word in a sentence of the paragraph that runs on " * 3
    body = "".join(f".SH {heading}\n" + f"{words}\n.PP\n" * 150 for heading in sections)
    return f".TH {name.upper()} 1\n.SH NAME\n{name} \\- a large page\n" + body + ".SH SEE ALSO\n.BR foo (1)\n"


def man_section_cases(folder):
    """A page over 48 KB is read by its sections, and man-db renders it as mandoc does."""
    if not (shutil.which("mandoc") or shutil.which("man")):
        print("man sections: skipped, neither mandoc nor man is installed")
        return
    big = write(folder, "big.1", big_page("big", ["DESCRIPTION", "OPTIONS", "OPTIONS", "EXIT STATUS"]))
    foo = write(folder, "foo.1", MAN_FOO)
    renderers = [("mandoc", os.environ["PATH"])] if shutil.which("mandoc") else []
    if shutil.which("man"):
        # Every program of the path but mandoc, so that man-db renders the page.
        bare = os.path.join(folder, "bin")
        os.makedirs(bare)
        for entry in os.environ["PATH"].split(":"):
            for program in (os.listdir(entry) if os.path.isdir(entry) else []):
                link = os.path.join(bare, program)
                if program != "mandoc" and not os.path.lexists(link):
                    os.symlink(os.path.join(entry, program), link)
        renderers.append(("man", bare))
    for renderer, path in renderers:
        source = os.path.join(folder, "pages.src")
        result = subprocess.run([TARNHELP, "import", "--from", "man", big, foo, "-o", source],
                                capture_output=True, text=True, env={**os.environ, "PATH": path})
        check(f"man sections ({renderer}): imported", result.returncode == 0, result.stderr)
        help_file = os.path.join(folder, "pages.hlp")
        run("build", "--quiet", source, "-o", help_file)
        topics = topics_of(help_file)
        page = topics.get("big(1)", {"title": "", "hotspots": [], "lines": []})
        check(f"man sections ({renderer}): the page lists its sections",
              page["hotspots"] == ["big(1)-name", "big(1)-description", "big(1)-options", "big(1)-options-2",
                                   "big(1)-exit-status", "big(1)-see-also"], str(page["hotspots"]))
        options = topics.get("big(1)-options", {"title": "", "lines": [], "hotspots": []})
        check(f"man sections ({renderer}): titled after page and section",
              options["title"] == "big(1): OPTIONS", options["title"])
        check(f"man sections ({renderer}): a way back to the page", options["hotspots"][:1] == ["big(1)"],
              str(options["hotspots"]))
        see_also = topics.get("big(1)-see-also", {"hotspots": []})["hotspots"]
        check(f"man sections ({renderer}): SEE ALSO references as hotspots", see_also == ["big(1)", "foo(1)"],
              str(see_also))
        text = [line.strip() for line in options["lines"][1:] if line.strip()]
        check(f"man sections ({renderer}): neither hyphenated nor justified",
              text and not any("  " in line or line.endswith("-") for line in text), str(text[:5]))
        contents = topics["h.contents"]["hotspots"]
        check(f"man sections ({renderer}): the library lists its pages", contents == ["big(1)", "foo(1)"],
              str(contents))


def library_cases(folder):
    """Documents imported together are one database named as the user names it, whose
    contents list the documents; front matter is no text, its title the document's."""
    first = write(folder, "first.md", "---\ntitle: 'The First'\nlayout: page\n---\nOpening words.\n\n"
                                      "## Details\n\nMore.\n")
    second = write(folder, "second.md.gz", gzip.compress(b"# Second\n\nOnly words.\n"), "wb")
    for extra, name in (((), "lib"), (("--name", "Shelf"), "Shelf")):
        source = os.path.join(folder, "lib.src")
        run("import", "--from", "markdown", *extra, first, second, "-o", source)
        help_file = os.path.join(folder, "books.hlp")
        run("build", "--quiet", source, "-o", help_file)
        dump = json.loads(run("dump", "--json", help_file).stdout)
        check(f"library: named {name}", [d["name"] for d in dump["databases"]] == [name],
              str([d["name"] for d in dump["databases"]]))
    topics = topics_of(help_file)
    contents = topics["h.contents"]
    check("library: the contents title does not repeat the name", contents["title"] == "Contents", contents["title"])
    check("library: a line per document, its topics beneath",
          contents["lines"][2:] == ["   The First", "      Details", "   Second"], str(contents["lines"]))
    check("library: each document's line leads to its first topic",
          contents["hotspots"] == ["first", "details", "second"], str(contents["hotspots"]))
    opening = topics.get("first", {"title": "", "lines": []})
    check("library: front matter skipped, its title the document's",
          opening["title"] == "The First" and "Opening words." in opening["lines"] and
          not any("layout" in line for t in topics.values() for line in t["lines"]), str(opening))


def text_cases(folder):
    notes = write(folder, "notes.txt", "Release notes\n\n\tTabbed line\n" + "word " * 40 + "\n")
    topics, _, _ = build(folder, "text", notes)
    page = topics.get("notes", {"title": "", "lines": []})
    check("text: one topic named after the file", page["title"] == "Release notes", str(topics.keys()))
    check("text: tabs expanded", "        Tabbed line" in page["lines"], str(page["lines"]))
    check("text: long lines wrapped", all(len(l) <= 78 for l in page["lines"]) and len(page["lines"]) >= 5)

    ascii_file = write(folder, "topics.txt", b">>one\r\n:nThe first\r\ncaf\x82 line\r\n>>two\r\nsecond\r\n", "wb")
    topics, _, _ = build(folder, "ascii", ascii_file)
    check("ascii: a topic per >> line", {"one", "two"} <= set(topics), str(sorted(topics)))
    check("ascii: its title and code page 437 text", topics.get("one", {}).get("title") == "The first" and
          "caf\u00e9 line" in topics.get("one", {}).get("lines", []), str(topics.get("one")))


def export_text_cases(folder):
    guide = write(folder, "g.md", "## Alpha\n\nAlpha text.\n\n## Beta\n\nBeta text.\n")
    _, _, help_file = build(folder, "markdown", guide)
    pages = os.path.join(folder, "text")
    run("export", "--text", pages, help_file)
    written = sorted(f for _, _, files in os.walk(pages) for f in files)
    check("export --text writes a file per topic", written == ["alpha.txt", "beta.txt", "h.contents.txt"], str(written))
    single = os.path.join(folder, "all.txt")
    run("export", "--text", single, "--single", help_file)
    with open(single, encoding="utf-8") as text:
        whole = text.read()
    check("export --text --single holds every topic", "Alpha text." in whole and "Beta text." in whole)
    check("export --text - --single writes standard output",
          run("export", "--single", "--text", "-", help_file).stdout == whole)


HOSTILE_SOURCE = """.database style.css
.topic h.contents
:nContents
See [[a topic that is not there|#32867]] and [[the next one|next]].
.topic next "><img{{x20}}src=x{{x20}}onerror=alert(1)> """ + "n" * 300 + """
:n<b>Next</b>
Back to [[contents|h.contents]].
- not a list
1. not numbered
===
Addresses: https://x.example/"onmouseover="alert(1) and javascript:alert(2), also
(https://x.example/a_(b)?q=1&r=2).

Key      Does
<b>      ```not a fence
"""


def fails(*args):
    result = subprocess.run([TARNHELP, *args], capture_output=True, text=True)
    return result.returncode, result.stderr


def hostile_export_case(folder):
    """A hotspot naming a topic the file lacks is a broken link; names that are markup, too
    long for a file or the site's own are only text and page names."""
    source = write(folder, "hostile.src", HOSTILE_SOURCE)
    help_file = os.path.join(folder, "hostile.hlp")
    run("build", "--quiet", source, "-o", help_file)
    site = os.path.join(folder, "site")
    run("export", "--html", site, help_file)
    check("hostile: the site's own style sheet is kept", open(os.path.join(site, "style.css")).read().startswith("body"))
    pages = [os.path.join(root, f) for root, _, files in os.walk(site) for f in files]
    check("hostile: page names are short", all(len(os.path.basename(p)) <= 80 for p in pages), str(pages))
    contents = next(open(p).read() for p in pages if p.endswith("h.contents.html"))
    following = next(open(p).read() for p in pages if "next" in os.path.basename(p) and p.endswith(".html"))
    check("hostile: a web address is a link that ends where the address does",
          '<a class="url" href="https://x.example/">https://x.example/</a>&quot;onmouseover' in following
          and '<a class="url" href="https://x.example/a_(b)?q=1&amp;r=2">' in following
          and 'href="javascript' not in following, following)
    check("hostile: a missing topic is a broken link", '<span class="broken" title="This link names no topic">a topic'
          in contents, contents)
    markdown = os.path.join(folder, "md")
    run("export", "--markdown", markdown, help_file)
    text = "".join(open(os.path.join(root, f)).read() for root, _, files in os.walk(markdown) for f in files)
    prose = re.sub(r"(?ms)^(`{3,})\n.*?^\1\n", "", text)
    check("hostile: no HTML reaches the Markdown", "<img" not in prose and "<b>" not in prose, text)
    check("hostile: columns are fenced by a fence no line of them closes",
          "````\nKey      Does\n<b>      ```not a fence\n````\n" in text, text)
    check("hostile: anchors of a safe alphabet", '<a id="~22~3E~3Cimg~20src' in text, text)
    check("hostile: lines that look like lists or rules stay text",
          "\\- not a list" in text and "1\\. not numbered" in text and "\\===" in text, text)


def shared_folder_case(folder):
    """Another user's link in a sticky folder is never written through: by -o, by export,
    to a file or to a folder."""
    if os.geteuid() != 0:
        print("shared folder: skipped, a link of another user needs root to make")
        return
    shared = os.path.join(folder, "shared")
    os.makedirs(shared)
    os.chmod(shared, 0o1777)
    victim = write(folder, "victim.txt", "precious\n")
    notes = write(folder, "notes.txt", "Notes\n")
    help_file = os.path.join(folder, "notes.hlp")
    run("import", "--from", "text", notes, "-o", os.path.join(folder, "n.src"))
    run("build", "--quiet", os.path.join(folder, "n.src"), "-o", help_file)
    for name, args in (("import -o", ("import", "--from", "text", notes, "-o")),
                       ("export --text --single", ("export", "--single", help_file, "--text")),
                       ("export --html", ("export", help_file, "--html"))):
        link = os.path.join(shared, "out")
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(victim, link)
        os.lchown(link, 65534, 65534)
        status, error = fails(*args, link)
        check(f"shared folder: {name} refuses another user's link", status == 2 and
              "a symbolic link that another user made in a folder others can write is not followed" in error,
              error)
        check(f"shared folder: {name} leaves the victim", open(victim).read() == "precious\n")
        os.lchown(link, 0, 0)
    own = os.path.join(shared, "own")
    os.symlink(os.path.join(folder, "mine.src"), own)
    run("import", "--from", "text", notes, "-o", own)
    check("shared folder: the user's own link is followed", os.path.isfile(os.path.join(folder, "mine.src")))


def import_limits_case(folder):
    """Every importer stops at the same input size, and a book of more topics than one
    database holds becomes several databases that still link to each other."""
    huge = os.path.join(folder, "huge.1")
    with open(huge, "wb") as out:
        out.truncate((64 << 20) + 1)
    kinds = ["markdown", "text", "ascii"] + (["man"] if shutil.which("mandoc") or shutil.which("man") else [])
    for kind in kinds:
        status, error = fails("import", "--from", kind, huge, "-o", os.path.join(folder, "huge.src"))
        check(f"limits: {kind} refuses more than 64 MB", status == 2 and "larger than 64 MB" in error, error)
    many = write(folder, "many.txt", "".join(f">>t{i}\nline {i}\n" for i in range(33000)))
    source = os.path.join(folder, "many.src")
    run("import", "--from", "ascii", many, "-o", source)
    help_file = os.path.join(folder, "many.hlp")
    run("build", "--quiet", "--fast", source, "-o", help_file)
    databases = run("info", help_file).stdout.count("database ")
    check("limits: 33,000 topics make several databases", databases >= 3, str(databases))
    check("limits: the last topic is found", run("show", help_file, "t32999").stdout.strip() == "line 32999")
    check("limits: nothing is reported broken", run("check", help_file).stdout == "")


def node(manual, name, links, body):
    return f"\x1f\nFile: {manual}.info,  Node: {name},  {links}\n\n{body}\n"


# A split manual (its main file holds only the tables) and a second, plain one.
TOOL_MAIN = ("This is tool.info, produced by hand.\n\x1f\nIndirect:\ntool.info-1: 100\ntool.info-2: 900\n"
             "\x1f\nTag Table:\n(Indirect)\nNode: Top\x7f100\n\x1f\nEnd Tag Table\n")
TOOL_1 = "This is tool.info, produced by hand.\n" + node(
    "tool", "Top", "Next: Usage,  Up: (dir)",
    "The tool\n********\n\n* Menu:\n\n* Usage::            How to use it.\n"
    "* Options: Usage.   The same node.\n* Index::            Every word.")
TOOL_2 = "This is tool.info, produced by hand.\n" + node(
    "tool", "Usage", "Next: Index,  Prev: Top,  Up: Top",
    "Run it.  *Note The other\nmanual: (other)Top.  Or see *note Index::.") + node(
    "tool", "Index", "Prev: Usage,  Up: Top",
    "\0\b[index\0\b]\n* Menu:\n\n* running:                  Usage.           (line 3)")
OTHER_INFO = "Preamble\n" + node("other", "Top", "Up: (dir)", "Back to *note the tool: (tool)Usage.")


def info_cases(folder):
    write(folder, "tool.info.gz", gzip.compress(TOOL_MAIN.encode()), "wb")
    write(folder, "tool.info-1.gz", gzip.compress(TOOL_1.encode()), "wb")
    write(folder, "tool.info-2", TOOL_2)
    write(folder, "other.info", OTHER_INFO)
    # The parts given beside their manual, as a shell pattern gives them, are read once.
    files = sorted(glob.glob(os.path.join(folder, "*.info*")))
    source = os.path.join(folder, "info.src")
    run("import", "--from", "info", *files, "-o", source)
    help_file = os.path.join(folder, "info.hlp")
    run("build", "--quiet", source, "-o", help_file)
    dump = json.loads(run("dump", "--json", help_file).stdout)
    check("info: a database per manual, named after it", [d["name"] for d in dump["databases"]] == ["other", "tool"],
          str([d["name"] for d in dump["databases"]]))
    topics = {t["name"]: t["lines"] for d in dump["databases"] for t in d["topics"]}
    check("info: a topic per node, split parts included", sorted(topics) ==
          ["other!Top", "tool!Index", "tool!Top", "tool!Usage"], str(sorted(topics)))
    usage = topics.get("tool!Usage", [])
    texts = [line["text"] for line in usage]
    check("info: the node name is the title, the links a frozen line",
          texts[:3] == [":nUsage", ":z 1", " Next: Index   Prev: Top   Up: Top"], str(texts[:3]))
    hotspots = [h["target"] for line in usage for h in line["hotspots"]]
    check("info: Next, Prev, Up and references (over a line's end, into another manual) as hotspots",
          hotspots == ["Index", "Top", "Top", "other!Top", "other!Top", "Index"], str(hotspots))
    top = [h["target"] for line in topics.get("tool!Top", []) for h in line["hotspots"]]
    check("info: menu entries as hotspots, (dir) as text", top == ["Usage", "Usage", "Usage", "Index"], str(top))
    index = topics.get("tool!Index", [])
    check("info: an index node is a topic of hotspots, its marker dropped",
          [h["target"] for line in index for h in line["hotspots"]] == ["Usage", "Top", "Usage"] and
          not any("index" in line["text"] for line in index[3:]), str(index))
    back = [h["target"] for line in topics.get("other!Top", []) for h in line["hotspots"]]
    check("info: a reference back into the split manual", back == ["tool!Usage"], str(back))
    os.remove(os.path.join(folder, "tool.info-2"))
    status, error = fails("import", "--from", "info", os.path.join(folder, "tool.info.gz"), "-o", source)
    check("info: a missing part is named", status == 2 and "tool.info-2: the part of tool.info that its indirect"
          in error, error)


def zstd_compress(data):
    return subprocess.run(["zstd", "-q", "-c"], input=data, capture_output=True, check=True).stdout


COMPRESSORS = [("gzip", gzip.compress), ("xz", lzma.compress), ("bzip2", bz2.compress)] + (
    [("zstd", zstd_compress)] if shutil.which("zstd") else [])


def compressed_cases(folder):
    """Every importer and build read compressed input by its content, whatever its name."""
    if not shutil.which("zstd"):
        print("compressed: zstd skipped, the zstd program is not installed")
    markdown = b"# Packed\n\n## Inside\n\nThe words inside.\n"
    source = b".topic packed\nPacked text.\n"
    page = MAN_FOO.encode()
    for kind, compress in COMPRESSORS:
        # Two members or frames in a row are one document to every one of these tools.
        doc = write(folder, f"doc-{kind}.bin", compress(markdown[:12]) + compress(markdown[12:]), "wb")
        topics, _, _ = build(folder, "markdown", doc)
        check(f"compressed: {kind} Markdown", "inside" in topics and
              "The words inside." in topics["inside"]["lines"], str(topics))
        text = write(folder, f"text-{kind}.txt", compress(b"Plain words\n"), "wb")
        topics, _, _ = build(folder, "text", text)
        check(f"compressed: {kind} text", any("Plain words" in t["lines"] for t in topics.values()), str(topics))
        src = write(folder, f"src-{kind}.src", compress(source), "wb")
        run("build", "--quiet", src, "-o", os.path.join(folder, "src.hlp"))
        shown = run("show", os.path.join(folder, "src.hlp"), "packed").stdout
        check(f"compressed: {kind} source built", shown == "Packed text.\n", shown)
        if shutil.which("mandoc") or shutil.which("man"):
            man = write(folder, f"foo.1-{kind}", compress(page), "wb")
            topics, _, _ = build(folder, "man", man)
            check(f"compressed: {kind} man page", any(t["title"] == "foo - does things" for t in topics.values()),
                  str(topics.keys()))
    cut = write(folder, "cut.gz", gzip.compress(markdown * 50)[:60], "wb")
    status, error = fails("import", "--from", "markdown", cut, "-o", os.path.join(folder, "cut.src"))
    check("compressed: data cut short is refused", status == 2 and "cut.gz: the gzip data is cut short" in error,
          error)
    bomb = write(folder, "bomb.xz", lzma.compress(b"\0" * (65 << 20), preset=1), "wb")
    status, error = fails("import", "--from", "text", bomb, "-o", os.path.join(folder, "bomb.src"))
    check("compressed: more than 64 MB inside is refused", status == 2 and "more than 64 MB uncompressed" in error,
          error)


def code_page_case(folder):
    """An import for code page 850 keeps the letters 850 has and records the page."""
    doc = write(folder, "de.txt", "Straße, Øl und £, Ďábel\n")
    for page, expected in (("850", "Straße, Øl und £, Dábel"), (None, "Straße, Ol und £, Dábel")):
        source = os.path.join(folder, f"de{page}.src")
        run("import", "--from", "text", *(("--codepage", page) if page else ()), doc, "-o", source)
        text = open(source, encoding="utf-8").read()
        check(f"import --codepage {page}: the page is recorded",
              text.startswith(".codepage 850\n") == bool(page), text[:40])
        help_file = os.path.join(folder, f"de{page}.hlp")
        run("build", "--quiet", source, "-o", help_file)
        shown = run("show", "--plain", *(("--codepage", page) if page else ()), help_file, "de").stdout
        check(f"import --codepage {page}: the words read back", expected in shown, shown)


def main():
    with tempfile.TemporaryDirectory(prefix="tarn-convert-", dir=sys.argv[2]) as folder:
        for case in (markdown_cases, large_topic_case, man_case, text_cases, export_text_cases,
                     hostile_export_case, shared_folder_case, import_limits_case, compressed_cases, info_cases,
                     man_section_cases, library_cases, markdown_as_written_cases,
                     transliteration_cases, code_page_case, real_document_cases):
            sub = os.path.join(folder, case.__name__)
            os.makedirs(sub)
            try:
                case(sub)
            except AssertionError as error:
                failures.append(f"{case.__name__}: {error}")
    for failure in failures:
        print("FAIL:", failure)
    print("convert: all cases passed" if not failures else f"convert: {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
