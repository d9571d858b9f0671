#!/usr/bin/env python3
"""Fails when the house outgrows its limits: a folder outside tests/ that holds more than MAX_FILES
source files of its own (C and C++ sources and headers; sub-folders not counted), or a header
outside tests/ longer than MAX_HEADER_LINES lines. Names every offender. Takes the top folder
(default: the current one)."""
import os
import subprocess
import sys

MAX_FILES = 40
MAX_HEADER_LINES = 700
HEADER_ENDINGS = ('.h', '.hh', '.hpp', '.inl')
SOURCE_ENDINGS = HEADER_ENDINGS + ('.c', '.cc', '.cpp', '.cxx', '.m', '.mm')
# not source folders: the tests, build trees and the repository's own records
SKIPPED_TOP = ('tests', '.git', '.ci')


def tree_files(top):
    """The files of the tree: git's tracked and untracked-but-not-ignored ones, else a walk that
    leaves build folders out."""
    try:
        out = subprocess.run(['git', 'ls-files', '--cached', '--others', '--exclude-standard', '-z'],
                             cwd=top, capture_output=True, check=True).stdout
        return [f for f in out.decode('utf-8', 'surrogateescape').split('\0')
                if f and os.path.isfile(os.path.join(top, f))]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for folder, subs, names in os.walk(top):
            rel = os.path.relpath(folder, top)
            if rel == '.':
                subs[:] = [s for s in subs if not s.startswith('build')]
            files += [os.path.normpath(os.path.join(rel, n)) for n in names]
        return files


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else '.'
    per_folder = {}
    long_headers = []
    for f in tree_files(top):
        parts = f.split('/')
        if parts[0] in SKIPPED_TOP or len(parts) < 2:
            continue
        if not f.endswith(SOURCE_ENDINGS):
            continue
        folder = os.path.dirname(f)
        per_folder[folder] = per_folder.get(folder, 0) + 1
        if f.endswith(HEADER_ENDINGS):
            with open(os.path.join(top, f), 'rb') as text:
                lines = text.read().count(b'\n')
            if lines > MAX_HEADER_LINES:
                long_headers.append((lines, f))
    crowded = sorted(((n, d) for d, n in per_folder.items() if n > MAX_FILES), reverse=True)
    for n, d in crowded:
        print(f'{d}/: {n} source files of its own (at most {MAX_FILES}: give it sub-folders by role)')
    for n, f in sorted(long_headers, reverse=True):
        print(f'{f}: {n} lines (a header holds at most {MAX_HEADER_LINES}: hand a concern to a class of its own)')
    if crowded or long_headers:
        return 1
    print(f'every folder holds at most {MAX_FILES} source files of its own, every header at most '
          f'{MAX_HEADER_LINES} lines')
    return 0


if __name__ == '__main__':
    sys.exit(main())
