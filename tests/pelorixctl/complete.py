#!/usr/bin/env python3
"""Every export the header declares is either one of pelorixctl's
operations or on its list of exports left out on purpose, with a reason;
nothing is both, and neither names what the header does not declare."""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'abi'))
from check_exports import declared  # noqa: E402


def main():
    ctl, header = sys.argv[1:3]
    listed = json.loads(subprocess.run([ctl, '--json', 'list'], check=True,
                                       capture_output=True, text=True).stdout)
    ops = {o['name'] for o in listed['operations']}
    left = {l['name']: l['reason'] for l in listed['left_out']}
    exports = declared(header)
    problems = []
    problems += [f'exported, but neither an operation nor left out: {n}'
                 for n in sorted(exports - ops - set(left))]
    problems += [f'an operation and left out too: {n}' for n in sorted(ops & set(left))]
    problems += [f'not exported by the header: {n}'
                 for n in sorted((ops | set(left)) - exports)]
    problems += [f'left out without a reason: {n}' for n, why in sorted(left.items()) if not why]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
