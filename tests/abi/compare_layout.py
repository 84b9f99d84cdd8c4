#!/usr/bin/env python3
"""Runs the layout printer and compares its lines with the expectation of
the target architecture.

usage: compare_layout.py EXPECTED -- PROGRAM [ARG...]
"""
import difflib
import subprocess
import sys


def main(argv):
    if len(argv) < 4 or argv[2] != '--':
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    expected_path, command = argv[1], argv[3:]
    with open(expected_path, encoding='utf-8') as f:
        expected = f.read().splitlines()
    try:
        run = subprocess.run(command, capture_output=True, text=True)
    except OSError as e:
        print(f'cannot run {command[0]}: {e}')
        return 1
    if run.returncode != 0:
        print(f'{command[-1]} failed ({run.returncode}):\n{run.stderr}')
        return 1
    actual = run.stdout.splitlines()
    if actual == expected:
        print(f'{len(actual)} layout lines as in {expected_path}')
        return 0
    print(f'layout differs from {expected_path} (- expected, + built):')
    sys.stdout.writelines(line + '\n' for line in difflib.unified_diff(
        expected, actual, 'expected', 'built', n=1, lineterm=''))
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
