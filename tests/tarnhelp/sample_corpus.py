#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks tarnhelp against the sample help files: sample_corpus.py FOLDER TARNHELP.

Exits 77 (skipped) when FOLDER holds no check.py."""

import shlex
import subprocess
import sys
from pathlib import Path

folder, tarnhelp = Path(sys.argv[1]), shlex.quote(sys.argv[2])
check = folder / 'check.py'
if not check.is_file():
    print('no sample help files at %s; skipped' % folder)
    sys.exit(77)
sys.exit(subprocess.call([sys.executable, str(check),
                          '--cmd', tarnhelp + ' dump --json {file}',
                          '--show-cmd', tarnhelp + ' show --json {file} {name}']))
