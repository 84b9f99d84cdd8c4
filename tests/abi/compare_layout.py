#!/usr/bin/env python3
"""Runs the layout printer and compares its lines with the expectation of
the target architecture. The printer's list is the one list of the header's
records: each record the header defines must be in it, with fields that
cover it whole (a field added to a record but not to the list leaves a gap).

usage: compare_layout.py EXPECTED HEADER -- PROGRAM [ARG...]
"""
import difflib
import re
import subprocess
import sys


def header_records(path):
    """The names of the records the header defines."""
    names, in_typedef = [], False
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('typedef struct'):
                in_typedef = not line.rstrip().endswith(';')
            named = re.match(r'^struct (\w+) \{', line)
            if named:
                names.append(named[1])
            closed = re.match(r'^\} (\w+);', line)
            if closed and in_typedef:
                names.append(closed[1])
                in_typedef = False
    return names


def uncovered(lines, records):
    """A line per record missing from the printed list or not covered whole
    by its printed fields."""
    sizes, fields = {}, {}
    for line in lines:
        rec = re.match(r'^(\w+) size (\d+) align (\d+)$', line)
        if rec:
            sizes[rec[1]] = (int(rec[2]), int(rec[3]))
            fields.setdefault(rec[1], [])
        field = re.match(r'^(\w+)\.(\S+) offset (\d+) size (\d+)$', line)
        if field:
            fields.setdefault(field[1], []).append((int(field[3]), int(field[4]), field[2]))
    found = []
    for name in records:
        if name not in sizes:
            found.append(f'{name}: not in the layout list')
            continue
        size, align = sizes[name]
        end = 0
        for offset, length, field in sorted(fields[name]):
            if offset < end or offset - end >= align:
                found.append(f'{name}: bytes {end}..{offset} before {field} are in no listed field')
            end = max(end, offset + length)
        if not fields[name] or size - end >= align:
            found.append(f'{name}: bytes {end}..{size} are in no listed field')
    return found


def main(argv):
    if len(argv) < 5 or argv[3] != '--':
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    expected_path, header, command = argv[1], argv[2], argv[4:]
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
    gaps = uncovered(actual, header_records(header))
    for gap in gaps:
        print(gap)
    if gaps:
        return 1
    if actual == expected:
        print(f'{len(actual)} layout lines as in {expected_path}')
        return 0
    print(f'layout differs from {expected_path} (- expected, + built):')
    sys.stdout.writelines(line + '\n' for line in difflib.unified_diff(
        expected, actual, 'expected', 'built', n=1, lineterm=''))
    return 1


if __name__ == '__main__':
    sys.exit(main(sys.argv))
