#!/usr/bin/env python3
"""Compares the dynamic symbols libpelorix.so defines with what the public
header marks PELORIX_API: nothing missing, nothing extra."""
import re
import subprocess
import sys

IDENT = re.compile(r'[A-Za-z_]\w*')


def declared(header):
    text = open(header, encoding='utf-8').read()
    text = re.sub(r'/\*.*?\*/', ' ', text, flags=re.S)
    text = re.sub(r'//[^\n]*', ' ', text)
    names = set()
    for m in re.finditer(r'\bPELORIX_API\b([^;{]*)', text):
        decl = m.group(1)
        if decl.lstrip().startswith('__attribute__((visibility'):
            continue  # the macro's own definition
        decl = re.sub(r'__attribute__\s*\(\(.*?\)\)', ' ', decl, flags=re.S)
        head = decl.split('(')[0] if '(' in decl else decl.split('[')[0]
        found = IDENT.findall(head)
        if found:
            names.add(found[-1])
    return names


def exported(nm, lib):
    out = subprocess.run([nm, '-D', '--defined-only', lib], check=True,
                         capture_output=True, text=True).stdout
    return {line.split()[-1].split('@')[0] for line in out.splitlines() if line.strip()}


def main():
    nm, lib, header = sys.argv[1:4]
    want, have = declared(header), exported(nm, lib)
    missing, extra = sorted(want - have), sorted(have - want)
    for name in missing:
        print(f'declared but not exported: {name}')
    for name in extra:
        print(f'exported but not declared: {name}')
    print(f'{len(want)} declared, {len(have)} exported')
    return 1 if missing or extra else 0


if __name__ == '__main__':
    sys.exit(main())
