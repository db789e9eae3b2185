#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Drives the built tarnhelp as scripts and authors do: tarnhelp_cli_test.py TARNHELP JSON_MD.

Help files are built from sources by the program itself; every JSON record it prints is
checked against the field lists of docs/json.md."""

import json
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

TARNHELP = JSON_MD = None

GUIDE = """\
.database guide
.topic h.contents
:nGuide contents
Welcome. Read [[the intro|intro]] or [[keys]].
.topic intro start
:nFirst steps
A window shows one topic.
Another window line.
.topic keys
:nKeys
Press a key in the window.
"""

OTHER = """\
.database other
.topic h.contents
:nOther contents
See [[guide!intro]] and [[missing]].
.topic lonely
Nothing leads here, window or not.
"""


def run(*args, stdin=None, timeout=20, cwd=None):
    start = time.monotonic()
    p = subprocess.run([TARNHELP, *args], input=stdin, capture_output=True, timeout=timeout, cwd=cwd)
    p.elapsed = time.monotonic() - start
    return p


def field_lists():
    lists = {}
    for line in open(JSON_MD, encoding='utf-8'):
        m = re.match(r'- `([a-z-]+)`: (`.*`)\s*$', line)
        if m:
            lists[m.group(1)] = re.findall(r'`([A-Za-z]+)`', m.group(2))
    return lists


class Cli(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix='tarnhelp_cli_', dir=os.getcwd())
        # The searches' word indexes stay in this folder of the build tree.
        os.environ['XDG_CACHE_HOME'] = os.path.join(cls.dir, 'cache')
        cls.fields = field_lists()
        cls.write('guide.src', GUIDE)
        cls.write('other.src', OTHER)
        for name in ('guide', 'other'):
            p = run('build', '--quiet', name + '.src', '-o', name + '.hlp', cwd=cls.dir)
            assert p.returncode == 0, p.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    @classmethod
    def write(cls, name, text, mode='w'):
        with open(os.path.join(cls.dir, name), mode) as f:
            f.write(text)
        return os.path.join(cls.dir, name)

    def path(self, name):
        return os.path.join(self.dir, name)

    def th(self, *args, **kw):
        kw.setdefault('cwd', self.dir)
        return run(*args, **kw)

    def assertRecord(self, record, kind):
        self.assertEqual(list(record), self.fields[kind], kind)

    def assertTopicRecords(self, records, kind):
        for record in records:
            self.assertRecord(record, kind)

    # ---- JSON ---------------------------------------------------------------------------

    def test_every_json_document_has_the_documented_fields(self):
        info = json.loads(self.th('info', '--json', 'guide.hlp', 'other.hlp').stdout)
        self.assertRecord(info, 'info')
        self.assertEqual(info['format'], 'tarnhelp/1')
        for f in info['files']:
            self.assertRecord(f, 'info-file')
            self.assertTopicRecords(f['databases'], 'info-database')
        self.assertEqual(info['files'][0]['databases'][0]['topics'], 3)

        listed = json.loads(self.th('list', '--json', 'guide.hlp').stdout)
        self.assertRecord(listed, 'list')
        self.assertTopicRecords(listed['topics'], 'topic-record')
        intro = listed['topics'][1]
        self.assertEqual((intro['index'], intro['names'], intro['title'], intro['name']),
                         (1, ['intro', 'start'], 'First steps', 'guide!intro'))

        classic = json.loads(self.th('dump', '--json', 'guide.hlp').stdout)
        self.assertRecord(classic, 'classic-dump')
        for database in classic['databases']:
            self.assertRecord(database, 'classic-database')
            self.assertTopicRecords(database['contexts'], 'classic-context')
            for topic in database['topics']:
                self.assertRecord(topic, 'classic-topic')
                self.assertTopicRecords(topic['lines'], 'line')

        both = json.loads(self.th('dump', '--json', 'guide.hlp', 'other.hlp').stdout)
        self.assertRecord(both, 'dump-files')
        self.assertTopicRecords(both['files'], 'dump-file')
        self.assertEqual(both['files'][0]['databases'], classic['databases'])

        shown = json.loads(self.th('show', '--json', 'guide.hlp', '*').stdout)
        self.assertRecord(shown, 'show')
        self.assertTopicRecords(shown['topics'], 'show-topic')
        self.assertEqual(json.loads(self.th('show', '--json', 'guide.hlp', 'keys').stdout),
                         classic['databases'][0]['topics'][2])

        found = json.loads(self.th('search', '--json', 'WINDOW', 'guide.hlp').stdout)
        self.assertRecord(found, 'search')
        self.assertTopicRecords(found['results'], 'search-result')
        for result in found['results']:
            self.assertTopicRecords(result['matches'], 'match')
        self.assertEqual([(r['name'], [m['line'] for m in r['matches']]) for r in found['results']],
                         [('guide!intro', [1, 2]), ('guide!keys', [1])])

        checked = json.loads(self.th('check', '--json', 'other.hlp').stdout)
        self.assertRecord(checked, 'check')
        self.assertTopicRecords(checked['problems'], 'problem')

        report = json.loads(self.th('build', '--json', 'guide.src', '-o', 'again.hlp').stdout)
        self.assertRecord(report, 'build')
        self.assertEqual(report['topics'], 3)
        # A build that writes nothing still answers in JSON, its errors as records.
        self.write('broken.src', '.topic a\n{{9x}} text\n[[nowhere]]\n')
        for args, status, error in [(('broken.src',), 1, {'file': 'broken.src', 'line': 2, 'column': 1}),
                                    (('absent.src',), 2, {'file': 'absent.src', 'line': None, 'column': None})]:
            p = self.th('build', '--json', *args, '-o', 'never.hlp')
            failed = json.loads(p.stdout)
            self.assertEqual(p.returncode, status, p.stderr)
            self.assertRecord(failed, 'build-failed')
            self.assertTopicRecords(failed['errors'], 'error')
            self.assertEqual({k: failed['errors'][0][k] for k in error}, error)
            self.assertFalse(failed['written'])
        self.assertFalse(os.path.exists(self.path('never.hlp')))
        strict = json.loads(self.th('build', '--json', '--werror', 'other.src', '-o', 'never.hlp').stdout)
        self.assertEqual([e['message'] for e in strict['errors']], ['the hotspot\'s target "missing" names no topic'])
        nothing = self.th('show', '--json', 'guide.hlp', 'nosuch')
        self.assertEqual((nothing.returncode, json.loads(nothing.stdout)), (1, {'format': 'tarnhelp/1', 'topics': []}))

        self.write('notes.md', '## One\n\n\u00a9 one\n\n## Two\n\ntwo\n')
        imported = json.loads(self.th('import', '--json', '--from', 'markdown', 'notes.md', '-o', 'notes.src').stdout)
        self.assertRecord(imported, 'import')
        self.assertTopicRecords(imported['replacements'], 'replacement')
        self.assertEqual((imported['topics'], imported['replacements']), (3, [{'from': '\u00a9', 'to': '(c)'}]))
        piped = self.th('import', '--json', '--from', 'markdown', '-', stdin=b'## One\n\none\n')
        self.assertEqual(json.loads(piped.stderr)['output'], 'standard output')
        self.assertTrue(piped.stdout.startswith(b'.database stdin\n'), piped.stdout)
        self.assertIn(b'.topic one', piped.stdout)

    def test_jsonl_is_one_record_a_line(self):
        for args, kinds in [(('list', '--jsonl', 'guide.hlp', 'other.hlp'), ['list-line'] * 5),
                            (('dump', '--jsonl', 'guide.hlp'), ['dump-line-database'] + ['dump-line-topic'] * 3),
                            (('search', '--jsonl', 'window', 'guide.hlp', 'other.hlp'), ['search-line'] * 3)]:
            lines = self.th(*args).stdout.decode().splitlines()
            self.assertEqual(len(lines), len(kinds), args)
            for line, kind in zip(lines, kinds):
                self.assertRecord(json.loads(line), kind)

    # ---- Options ------------------------------------------------------------------------

    def test_options_anywhere_and_unknown_options(self):
        same = [(('show', '--plain', 'guide.hlp', 'keys'), ('show', 'guide.hlp', 'keys', '--plain')),
                (('search', '-n', 'window', 'guide.hlp'), ('search', 'window', 'guide.hlp', '-n')),
                (('dump', '--json', 'guide.hlp'), ('dump', 'guide.hlp', '--json')),
                (('build', '-o', 'a.hlp', 'guide.src', '--quiet'), ('build', 'guide.src', '--quiet', '-o', 'a.hlp'))]
        for first, second in same:
            a, b = self.th(*first), self.th(*second)
            self.assertEqual((a.returncode, a.stdout), (b.returncode, b.stdout), first)
            self.assertEqual(a.returncode, 0, a.stderr)
        for args, message in [(('dump', 'guide.hlp', '--xml'), b'unknown option --xml'),
                              (('search', '--plain', 'x', 'guide.hlp'), b'unknown option --plain'),
                              (('list',), b'missing FILE'),
                              (('show', '--json', '--raw', 'guide.hlp'), b'excludes'),
                              (('search', '--jobs', '0', 'x', 'guide.hlp'), b'--jobs'),
                              (('frobnicate',), b"unknown command 'frobnicate'"),
                              (('export', '--pdf', 'out', 'guide.hlp'), b'unknown option --pdf'),
                              (('export', 'guide.hlp'), b'missing --html, --markdown or --text'),
                              (('export', '--markdown', 'out', '--single', 'guide.hlp'), b'--single requires --text'),
                              (('import', 'notes.md', '--from'), b'missing value of --from'),
                              (('import', '--from', 'pdf', 'notes.md'), b'pdf not in'),
                              (('build', 'guide.src', '-o'), b'missing value of -o')]:
            p = self.th(*args)
            self.assertEqual(p.returncode, 2, args)
            self.assertIn(message, p.stderr, args)
            self.assertIn(b'usage: tarnhelp', p.stderr, args)
        # After "--" a word that begins with "-" is the text sought.
        self.write('dash.src', '.topic d\nthe -v switch\n')
        self.th('build', '--quiet', 'dash.src', '-o', 'dash.hlp')
        self.assertEqual(self.th('search', '--', '-v', 'dash.hlp').stdout, b'dash.hlp!d\tthe -v switch\n')
        # "--" ends the options wherever it stands, also after the command's first words.
        self.write('-k.src', '.topic k\nk\n')
        for args, out in [(('search', '--jobs', '1', '-v', '--', 'dash.hlp'), b''),
                          (('search', 'the', 'dash.hlp', '--', '-k.src'), b'dash.hlp:dash.hlp!d\tthe -v switch\n'),
                          (('show', '--plain', 'guide.hlp', '--', 'keys'), b'Press a key in the window.\n'),
                          (('build', '-o', '-', '--', '-k.src'), None)]:
            p = self.th(*args)
            self.assertNotIn(b'unknown option', p.stderr, args)
            if out is not None:
                self.assertEqual(p.stdout, out, args)
        self.assertEqual(self.th('build', '-o', '-', '--', '-k.src').returncode, 0)
        version = self.th('-V')
        self.assertEqual((version.returncode, version.stdout), (0, self.th('--version').stdout))
        self.assertTrue(version.stdout.startswith(b'tarnhelp '), version.stdout)
        for top in (('-h',), ('--help',), ('help',)):
            p = self.th(*top)
            self.assertEqual(p.returncode, 0, top)
            self.assertIn(b'help [COMMAND]', p.stdout, top)
        self.assertEqual(self.th('help', 'search').stdout, self.th('search', '--help').stdout)
        unknown = self.th('help', 'frobnicate')
        self.assertEqual(unknown.returncode, 2)
        self.assertTrue(unknown.stderr.startswith(b"tarnhelp: unknown command 'frobnicate'\n"), unknown.stderr)

    def test_write_errors_and_closed_pipes(self):
        self.write('notes.txt', 'Some notes.\n')
        commands = [('info', 'guide.hlp'), ('list', 'guide.hlp'), ('show', 'guide.hlp', 'keys'),
                    ('show', '--json', 'guide.hlp', 'nosuch'), ('dump', 'guide.hlp'),
                    ('dump', '--json', 'guide.hlp', 'other.hlp'), ('search', 'window', 'guide.hlp'),
                    ('search', '-c', 'window', 'guide.hlp', 'other.hlp'), ('search', '--json', 'window', 'guide.hlp'),
                    ('check', 'other.hlp'), ('build', '--json', 'guide.src', '-o', 'full.hlp'),
                    ('build', 'guide.src', '-o', '-'), ('decompile', 'guide.hlp'),
                    ('export', '--text', '-', '--single', 'guide.hlp'), ('import', '--from', 'text', 'notes.txt'),
                    ('index', '--help'), ('help',), ('help', 'dump'), ('--version',)]
        for args in commands:
            with open('/dev/full', 'wb') as full:
                p = subprocess.run([TARNHELP, *args], stdout=full, stderr=subprocess.PIPE, cwd=self.dir, timeout=20)
            self.assertEqual(p.returncode, 2, args)
            self.assertEqual(p.stderr.decode().splitlines()[-1:], ['tarnhelp: write error: No space left on device'], args)
            self.assertEqual(p.stderr.count(b'write error'), 1, args)
            # A reader that has gone ends the program without a word, whether the broken
            # pipe's signal was left to kill it or was ignored.
            for ignored in (False, True):
                reading, writing = os.pipe()
                os.close(reading)
                before = (lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignored else None
                p = subprocess.run([TARNHELP, *args], stdout=writing, stderr=subprocess.PIPE, cwd=self.dir,
                                   timeout=20, preexec_fn=before)
                os.close(writing)
                self.assertEqual(p.returncode, -signal.SIGPIPE, (args, ignored, p.stderr))
                self.assertNotIn(b'write error', p.stderr, (args, ignored))
        # The help file was written whole before its report could not be.
        self.assertEqual(open(self.path('full.hlp'), 'rb').read(), open(self.path('guide.hlp'), 'rb').read())

    # ---- Files in and out ---------------------------------------------------------------

    def test_standard_input_and_output(self):
        source = open(self.path('guide.src'), 'rb').read()
        built = self.th('build', '-', '-o', '-', stdin=source)
        self.assertEqual(built.returncode, 0, built.stderr)
        self.assertEqual(built.stdout, open(self.path('guide.hlp'), 'rb').read())
        self.assertIn(b'standard output: 1 database', built.stderr)
        piped = self.th('dump', '--json', '-', stdin=built.stdout)
        self.assertEqual(piped.stdout, self.th('dump', '--json', 'guide.hlp').stdout)
        self.assertEqual(self.th('decompile', '-', stdin=built.stdout).stdout,
                         self.th('decompile', 'guide.hlp', '-o', '-').stdout)
        self.assertEqual(self.th('info', '-', stdin=b'').stderr,
                         b'tarnhelp: standard input: an empty file, not a help file\n')

    def test_output_targets(self):
        new = open(self.path('guide.hlp'), 'rb').read()
        old = b'old bytes'

        def regular():
            self.write('t.hlp', old, 'wb')
            os.chmod(self.path('t.hlp'), 0o640)
            return 't.hlp'

        def link():
            self.write('real.hlp', old, 'wb')
            if os.path.lexists(self.path('ln.hlp')):
                os.remove(self.path('ln.hlp'))
            os.symlink('real.hlp', self.path('ln.hlp'))
            return 'ln.hlp'

        def absent():
            if os.path.exists(self.path('fresh.hlp')):
                os.remove(self.path('fresh.hlp'))
            return 'fresh.hlp'

        def under_a_file():
            self.write('plain', old, 'wb')
            return 'plain/x.hlp'

        for make, status in [(absent, 0), (regular, 0), (link, 0), (under_a_file, 2)]:
            target = make()
            p = self.th('build', '--quiet', 'guide.src', '-o', target)
            self.assertEqual(p.returncode, status, (make.__name__, p.stderr))
            if status == 0:
                self.assertEqual(open(self.path(target), 'rb').read(), new, make.__name__)
            else:
                self.assertIn(b'tarnhelp: plain/x.hlp: Not a directory', p.stderr)
                self.assertEqual(open(self.path('plain'), 'rb').read(), old)
        self.assertEqual(stat.S_IMODE(os.stat(self.path('t.hlp')).st_mode), 0o640)
        self.assertTrue(os.path.islink(self.path('ln.hlp')))
        self.assertEqual(open(self.path('real.hlp'), 'rb').read(), new)
        self.assertEqual(self.th('build', '--quiet', 'guide.src', '-o', '/dev/stdout').stdout, new)

        os.mkfifo(self.path('pipe'))
        # The reading end is open before tarnhelp starts (a FIFO without a reader is refused),
        # and the source, far smaller than a pipe holds, is read once tarnhelp has ended.
        end = os.open(self.path('pipe'), os.O_RDONLY | os.O_NONBLOCK)
        try:
            self.assertEqual(self.th('decompile', 'guide.hlp', '-o', 'pipe').returncode, 0)
            got = b''
            while chunk := os.read(end, 65536):
                got += chunk
        finally:
            os.close(end)
        self.assertEqual(got, self.th('decompile', 'guide.hlp').stdout)

        if os.geteuid() != 0:
            os.mkdir(self.path('locked'))
            self.write('locked/t.hlp', old, 'wb')
            os.chmod(self.path('locked'), 0o555)
            p = self.th('build', 'guide.src', '-o', 'locked/t.hlp')
            os.chmod(self.path('locked'), 0o755)
            self.assertEqual(p.returncode, 2)
            self.assertEqual(os.listdir(self.path('locked')), ['t.hlp'])
            self.assertEqual(open(self.path('locked/t.hlp'), 'rb').read(), old)
        leftovers = [n for n in os.listdir(self.dir) if n.startswith(('.t.hlp', 't.hlp.', '.fresh', 'fresh.hlp.'))]
        self.assertEqual(leftovers, [])

    def test_special_and_huge_inputs_are_refused_at_once(self):
        os.mkfifo(self.path('fifo'))
        os.mkdir(self.path('folder'))
        with open(self.path('huge.src'), 'wb') as f:
            f.truncate(3 << 30)
        cases = [('fifo', b'not a regular file'), ('/dev/zero', b'not a regular file'),
                 ('folder', b'is a directory'), ('huge.src', b'larger than')]
        for name, reason in cases:
            for command in (('build', name, '-o', 'x.hlp'), ('decompile', name), ('info', name)):
                if command[0] == 'info' and name == 'huge.src':
                    continue
                p = self.th(*command, timeout=5)
                self.assertEqual(p.returncode, 2, command)
                self.assertEqual(p.stderr.decode().splitlines()[0].split(': ')[-1].encode()[:len(reason)], reason, command)
                self.assertTrue(p.stderr.startswith(b'tarnhelp: '), p.stderr)
                self.assertLess(p.elapsed, 1.0, command)
        self.assertFalse(os.path.exists(self.path('x.hlp')))

    # ---- Reading ------------------------------------------------------------------------

    def test_show_takes_wildcards(self):
        names = lambda *a: self.th('show', '--list', *a).stdout.decode().split('\n')[:-1]
        self.assertEqual(names('guide.hlp', '*'), ['guide!h.contents\tGuide contents', 'guide!intro\tFirst steps',
                                                   'guide!keys\tKeys'])
        self.assertEqual(names('guide.hlp', 'other.hlp', '?e*'), ['guide!keys\tKeys'])
        both = self.th('show', '--plain', 'guide.hlp', 'other.hlp', 'h.cont*').stdout.decode()
        self.assertIn('== guide!h.contents\nWelcome.', both)
        self.assertIn('\n\n== other!h.contents\nSee guide!intro', both)
        # A topic without a name is listed, and found, by its number form.
        self.write('nameless.src', '.database n\n.topic\nno name here\n.topic named\nx\n')
        self.th('build', '--quiet', 'nameless.src', '-o', 'nameless.hlp')
        self.assertEqual(self.th('list', 'nameless.hlp').stdout, b'n!#32768\nn!named\n')
        self.assertEqual(self.th('show', 'nameless.hlp', '#32768').stdout, b'no name here\n')
        self.assertEqual(self.th('show', 'nameless.hlp', '#32770').returncode, 1)
        missing = self.th('show', 'guide.hlp', 'zz*')
        self.assertEqual((missing.returncode, missing.stderr), (1, b'tarnhelp: Context Topic not Found: zz*\n'))

    def test_search_lines_counts_and_files(self):
        cases = [(('-n', 'window', 'guide.hlp'),
                  'guide!intro\t1\tA window shows one topic.\nguide!intro\t2\tAnother window line.\n'
                  'guide!keys\t1\tPress a key in the window.\n'),
                 (('window', 'guide.hlp'),
                  'guide!intro\tA window shows one topic.\nguide!keys\tPress a key in the window.\n'),
                 (('--count', 'window', 'guide.hlp'), '2\n'),
                 (('--count', 'window', 'guide.hlp', 'other.hlp'), 'guide.hlp:2\nother.hlp:1\n'),
                 (('-c', '--no-filename', 'window', 'guide.hlp', 'other.hlp'), '2\n1\n'),
                 (('window', 'guide.hlp', 'other.hlp'),
                  'guide.hlp:guide!intro\tA window shows one topic.\nguide.hlp:guide!keys\tPress a key in the window.\n'
                  'other.hlp:other!lonely\tNothing leads here, window or not.\n'),
                 (('-H', '-n', 'steps', 'guide.hlp'), ''),
                 (('-H', '-n', 'another', 'guide.hlp'), 'guide.hlp:guide!intro\t2\tAnother window line.\n'),
                 (('-c', '-H', 'window', 'guide.hlp'), 'guide.hlp:2\n'),
                 (('-l', 'contents', 'guide.hlp', 'other.hlp'), ''),
                 (('-l', 'leads', 'guide.hlp', 'other.hlp'), 'other.hlp\n')]
        for args, out in cases:
            self.assertEqual(self.th('search', *args).stdout.decode(), out, args)
        self.assertEqual(self.th('search', '-l', 'contents', 'guide.hlp').returncode, 1)

    def test_search_output_is_the_same_for_any_number_of_jobs(self):
        files = []
        for n in range(6):
            words = lambda t, row: ' '.join('word%d' % ((n * 7 + t * 13 + row * 3 + k) % 50) for k in range(10))
            text = ''.join('.topic t%d_%d\n:nTopic %d\n%s\n' % (n, t, t, '\n'.join(words(t, row) for row in range(4)))
                           for t in range(60))
            self.write('many%d.src' % n, text)
            self.assertEqual(self.th('build', '--quiet', 'many%d.src' % n, '-o', 'many%d.hlp' % n).returncode, 0)
            files.append('many%d.hlp' % n)
        # The first search ends before the files are indexed: the process that searched a
        # file's first piece names it, and once the output is out it is indexed, once.
        folder = os.path.join(os.environ['XDG_CACHE_HOME'], 'tarnview', 'index')
        shutil.rmtree(folder, ignore_errors=True)
        self.assertEqual(self.th('search', '--jobs', '8', 'word1', *files).returncode, 0)
        indexes = lambda: [n for n in os.listdir(folder) if n.endswith('.idx')] if os.path.isdir(folder) else []
        for _ in range(500):
            if len(indexes()) >= len(files):
                break
            time.sleep(0.02)
        # Each written once, and no temporary file left behind.
        self.assertEqual(sorted(os.listdir(folder)), sorted(indexes()))
        self.assertEqual(len(indexes()), len(files))
        # Eight workers share the databases out in pieces; two take runs of whole files,
        # which they report on to the first process, in order.
        for form in ([], ['-n'], ['--jsonl']):
            one = self.th('search', *form, '--jobs', '1', 'word1', *files)
            self.assertEqual(one.returncode, 0)
            self.assertGreater(one.stdout.count(b'\n'), 100)
            for jobs in ('8', '2'):
                self.assertEqual(one.stdout, self.th('search', *form, '--jobs', jobs, 'word1', *files).stdout,
                                 (form, jobs))
        files[2:2] = ['missing.hlp', 'many0.src']
        for form in ([], ['--count'], ['-l']):
            one = self.th('search', *form, '--jobs', '1', 'word1', *files)
            two = self.th('search', *form, '--jobs', '2', 'word1', *files)
            self.assertEqual(one.returncode, 2)
            self.assertEqual((two.returncode, two.stdout, two.stderr), (2, one.stdout, one.stderr), form)
            self.assertEqual(one.stderr.decode().splitlines()[0][:30], 'tarnhelp: missing.hlp: No such')

    def test_the_index_cache_stays_small_and_private(self):
        folder = os.path.join(os.environ['XDG_CACHE_HOME'], 'tarnview', 'index')
        shutil.rmtree(folder, ignore_errors=True)
        index_of = lambda name: os.path.join(folder, '%x-%x.idx' % (os.stat(self.path(name)).st_dev,
                                                                    os.stat(self.path(name)).st_ino))
        os.makedirs(self.path('versions'), exist_ok=True)
        for rebuild in range(10):
            self.write('cached.src', '.topic c\nversion %d of the cached text\n' % rebuild)
            # The old version keeps its inode, so that the new one's index has a name of its own.
            if os.path.exists(self.path('cached.hlp')):
                os.link(self.path('cached.hlp'), self.path('versions/%d' % rebuild))
            self.assertEqual(self.th('build', '--quiet', 'cached.src', '-o', 'cached.hlp').returncode, 0)
            self.assertEqual(self.th('search', 'cached', 'cached.hlp').returncode, 0)
            # The background indexer writes the new index, then takes the old one away.
            expected = [os.path.basename(index_of('cached.hlp'))]
            for _ in range(500):
                if os.listdir(folder) == expected:
                    break
                time.sleep(0.02)
            self.assertEqual(os.listdir(folder), expected, rebuild)
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(folder)).st_mode), 0o700)
        # A link planted at an index's name is replaced, never written through.
        self.write('secret.txt', 'keep me')
        self.assertEqual(self.th('index', 'guide.hlp').returncode, 0)
        os.remove(index_of('guide.hlp'))
        os.symlink(self.path('secret.txt'), index_of('guide.hlp'))
        self.assertEqual(self.th('index', 'guide.hlp').returncode, 0)
        self.assertFalse(os.path.islink(index_of('guide.hlp')))
        self.assertEqual(open(self.path('secret.txt')).read(), 'keep me')
        # An index whose help file has gone stays until the cache is pruned.
        os.remove(self.path('cached.hlp'))
        self.assertEqual(len(os.listdir(folder)), 2)
        self.assertEqual(self.th('index', '--prune').returncode, 0)
        self.assertEqual(os.listdir(folder), [os.path.basename(index_of('guide.hlp'))])
        self.assertIn(b'missing FILE', self.th('index').stderr)
        # A folder that others may write to is not used, with one warning.
        os.chmod(folder, 0o777)
        try:
            found = self.th('search', '--jobs', '2', 'window', 'guide.hlp', 'other.hlp')
            self.assertEqual((found.returncode, found.stdout), (0, self.th('search', '--no-index', 'window', 'guide.hlp', 'other.hlp').stdout))
            self.assertEqual(found.stderr.decode(), 'tarnhelp: %s: warning: other users may write to it, so no word '
                                                    'index is read or written there\n' % folder)
            refused = self.th('index', 'guide.hlp')
            self.assertEqual(refused.returncode, 2)
            self.assertEqual(refused.stderr.count(b'\n'), 1, refused.stderr)
        finally:
            os.chmod(folder, 0o700)

    # ---- Authoring ----------------------------------------------------------------------

    def test_build_reports_every_error(self):
        self.write('three.src', '.databse g\n.topic a\n{{9x}} text\n.topic b\n.attrs 1\n')
        p = self.th('build', 'three.src', '-o', 'three.hlp')
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr.decode().splitlines(), [
            'three.src:1:1: unknown directive ".databse" (did you mean ".database"?)',
            'three.src:3:1: unknown markup after "{{" (write {{x7B}} for a literal "{")',
            'three.src:5:1: ".attrs" belongs directly after a line of a topic'])
        self.assertFalse(os.path.exists(self.path('three.hlp')))

    def test_build_warnings_and_werror(self):
        self.write('warn.src', '.database w\n.topic a\nGo [[there|nowhere]], to [[b]] or [[x|#32777]].\n'
                               '.topic b a\n.hotpsot 1 2 a\nSee [[guide!intro]].\n')
        expected = ['warn.src:3:1: warning: the hotspot\'s target "nowhere" names no topic',
                    'warn.src:3:1: warning: the hotspot\'s target #32777 names no topic',
                    'warn.src:4:1: warning: the name "a" is given to topic 1 too; links reach only that one',
                    'warn.src:5:1: warning: ".hotpsot" is read as a line of text (did you mean ".hotspot"?)']
        p = self.th('build', 'warn.src', '-o', 'warn.hlp')
        self.assertEqual((p.returncode, p.stderr.decode().splitlines()[:-1]), (0, expected))
        self.assertRegex(p.stderr.decode().splitlines()[-1],
                         r'^tarnhelp: warn.hlp: 1 database, 2 topics: [0-9,]+ bytes of text stored in [0-9,]+ bytes')
        quiet = self.th('build', '--quiet', 'warn.src', '-o', 'warn.hlp')
        self.assertEqual((quiet.returncode, quiet.stdout, quiet.stderr), (0, b'', b''))
        strict = self.th('build', '--werror', 'warn.src', '-o', 'strict.hlp')
        self.assertEqual(strict.returncode, 1)
        self.assertIn('warn.src:3:1: error: the hotspot', strict.stderr.decode())
        self.assertFalse(os.path.exists(self.path('strict.hlp')))

    def test_build_stays_within_the_format(self):
        many = ''.join('.database d%d\n.topic t%d\nx\n' % (n, n) for n in range(101))
        self.write('many.src', many)
        p = self.th('build', 'many.src', '-o', 'many.hlp')
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stderr, b'tarnhelp: many.hlp: 101 databases, more than the 100 a help file can hold; '
                                   b'not written\n')
        self.assertFalse(os.path.exists(self.path('many.hlp')))
        self.write('hundred.src', ''.join(many.splitlines(True)[:300]))
        self.assertEqual(self.th('build', '--quiet', 'hundred.src', '-o', 'hundred.hlp').returncode, 0)
        self.assertIn(b'database 100 of 100', self.th('info', 'hundred.hlp').stdout)
        # Warnings stop at 50, with the count of the rest.
        self.write('links.src', '.topic a\n' + ''.join('[[gone%d]]\n' % n for n in range(53)))
        lines = self.th('build', 'links.src', '-o', 'links.hlp').stderr.decode().splitlines()
        self.assertEqual(len(lines), 52)
        self.assertEqual(lines[49], 'links.src:51:1: warning: the hotspot\'s target "gone49" names no topic')
        self.assertEqual(lines[50], 'tarnhelp: 3 more warnings not shown')
        self.assertEqual(len(json.loads(self.th('build', '--json', 'links.src', '-o', 'links.hlp').stdout)['warnings']), 53)

    def test_translit(self):
        self.write('curly.src', '.topic q\n\u201cQuoted\u201d \u2018so\u2019 \u2013 dash \u2014 \u00a9 2024\u2026\n')
        plain = self.th('build', 'curly.src', '-o', 'curly.hlp')
        self.assertEqual(plain.returncode, 1)
        self.assertIn(b'U+201C is not in the OEM character set', plain.stderr)
        p = self.th('build', '--translit', '--json', 'curly.src', '-o', 'curly.hlp')
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(json.loads(p.stdout)['transliterated'], 8)
        self.assertIn(b'tarnhelp: curly.src: 8 characters written in their nearest code page 437 form', p.stderr)
        self.assertEqual(self.th('show', 'curly.hlp', 'q').stdout, b'"Quoted" \'so\' - dash -- (c) 2024...\n')

    def test_code_pages(self):
        """Texts of three countries stored in their pages read back the same everywhere."""
        texts = {'850': ('L\u2019\u00e9t\u00e9 \u00e0 Stra\u00dfe, \u00d8re, 12 \u00a3', '\u00c9T\u00c9', '\u00e9t\u00e9'),
                 '852': ('Zaj\u0119cie \u017c\u00f3\u0142w w \u0141odzi', '\u017b\u00d3\u0141W', '\u017c\u00f3\u0142w'),
                 '866': ('\u041e\u043d \u0441\u043a\u0430\u0437\u0430\u043b: \u043f\u0440\u0438\u0432\u0435\u0442', '\u041f\u0420\u0418\u0412\u0415\u0422', '\u043f\u0440\u0438\u0432\u0435\u0442')}
        for page, (line, upper, lower) in texts.items():
            with self.subTest(page=page):
                self.write(f'p{page}.src', f'.topic words\n{line}\n', mode='w')
                self.assertEqual(self.th('build', 'p%s.src' % page, '-o', 'p.hlp').returncode, 1)
                p = self.th('build', '--quiet', '--translit', '--codepage', page, f'p{page}.src', '-o', f'p{page}.hlp')
                self.assertEqual(p.returncode, 0, p.stderr)
                shown = line.replace('\u2019', "'")
                for args in (('--codepage', page, 'show'), ('show', '--codepage', page)):
                    self.assertEqual(self.th(*args, f'p{page}.hlp', 'words').stdout.decode(), shown + '\n')
                self.assertNotEqual(self.th('show', f'p{page}.hlp', 'words').stdout.decode(), shown + '\n')
                if page != '850':  # the guess reads a text whose letters leave no doubt
                    self.assertEqual(self.th('show', '--codepage', 'auto', f'p{page}.hlp', 'words').stdout.decode(),
                                     shown + '\n')
                record = json.loads(self.th('show', '--json', '--codepage', page, f'p{page}.hlp', 'words').stdout)
                self.assertEqual(record['lines'][0]['text'], shown)
                found = self.th('search', '--codepage', page, upper, f'p{page}.hlp')
                self.assertEqual(found.returncode, 0, found.stderr)
                self.assertIn(lower, found.stdout.decode())
                source = self.th('decompile', '--codepage', page, f'p{page}.hlp').stdout.decode()
                self.assertTrue(source.startswith(f'.codepage {page}\n'), source)
                self.assertIn(shown, source)
                # The directive is kept: the decompiled source builds the same file without --codepage.
                self.write(f'again{page}.src', source)
                self.assertEqual(self.th('build', '--quiet', f'again{page}.src', '-o', f'again{page}.hlp').returncode, 0)
                with open(self.path(f'p{page}.hlp'), 'rb') as a, open(self.path(f'again{page}.hlp'), 'rb') as b:
                    self.assertEqual(a.read(), b.read())
        late = self.write('late.src', '.topic a\nx\n.codepage 850\n')
        self.assertIn(b'".codepage" comes before', self.th('build', late, '-o', 'late.hlp').stderr)
        self.assertEqual(self.th('show', '--codepage', '1252', 'p850.hlp').returncode, 2)

    def test_check_finds_broken_links_and_duplicates(self):
        self.write('dup.src', '.database dup\n.topic h.contents\n[[one]] [[two]]\n.topic one\nx\n.topic two one\ny\n')
        self.th('build', '--quiet', 'dup.src', '-o', 'dup.hlp')
        p = self.th('check', 'other.hlp', 'dup.hlp')
        self.assertEqual(p.returncode, 1)
        self.assertEqual(p.stdout.decode().splitlines(), [
            'other.hlp: database 1, topic 1 (h.contents), line 2: the hotspot\'s target "missing" names no topic',
            'other.hlp: database 1, topic 2 (lonely): no link from a contents topic reaches this topic',
            'dup.hlp: database 1, topic 3 (two): the name "one" is given to topic 2 too; links reach only that one'])
        # Given together, the link into the guide is followed and the guide's topics are checked.
        self.assertEqual(self.th('check', 'guide.hlp').returncode, 0)
        together = self.th('check', 'guide.hlp', 'other.hlp').stdout.decode()
        self.assertNotIn('guide!intro', together)
        self.assertEqual(self.th('check', 'nothere.hlp').returncode, 2)


if __name__ == '__main__':
    TARNHELP, JSON_MD = os.path.abspath(sys.argv[1]), sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=1)
