#!/usr/bin/env python3
"""Compares the dynamic symbols libpelorix.so defines with what the public
header marks PELORIX_API: nothing missing, nothing extra. And the compiler's
builtins are inside: none is left for another library to provide (some C
libraries and zig-built libraries export them, most do not)."""
import re
import subprocess
import sys

IDENT = re.compile(r'[A-Za-z_]\w*')
# ARM's run-time ABI helpers and the libgcc/compiler-rt arithmetic ones.
BUILTIN = re.compile(r'^__(aeabi_\w+|(u?(div|mod|divmod)|mul|ash[lr]|lshr|u?cmp|neg|clz|ctz|popcount|ffs)[sdt]i[234]'
                     r'|(add|sub|mul|div|neg)[sdt]f3|(fix|fixuns)[sdt]f[sdt]i|float(un)?[sdt]i[sdt]f)$')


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


# nm's letters for a local symbol. GNU ld with LTO can leave one that the
# version script made local in the dynamic table (__aeabi_atexit, taken
# from the static C++ runtime only for the code LTO emitted); the loader
# never binds to it, so it is not an export.
LOCAL = set('tdbrsgn')


def exported(nm, lib):
    out = subprocess.run([nm, '-D', '--defined-only', lib], check=True,
                         capture_output=True, text=True).stdout
    rows = [line.split() for line in out.splitlines() if line.strip()]
    return {row[-1].split('@')[0] for row in rows if len(row) < 3 or row[-2] not in LOCAL}


def undefined_builtins(nm, lib):
    out = subprocess.run([nm, '-D', '--undefined-only', lib], check=True,
                         capture_output=True, text=True).stdout
    names = {line.split()[-1].split('@')[0] for line in out.splitlines() if line.strip()}
    return sorted(n for n in names if BUILTIN.match(n))


def main():
    nm, lib, header = sys.argv[1:4]
    want, have = declared(header), exported(nm, lib)
    missing, extra = sorted(want - have), sorted(have - want)
    builtins = undefined_builtins(nm, lib)
    for name in missing:
        print(f'declared but not exported: {name}')
    for name in extra:
        print(f'exported but not declared: {name}')
    for name in builtins:
        print(f'compiler builtin left undefined: {name}')
    print(f'{len(want)} declared, {len(have)} exported, {len(builtins)} builtins undefined')
    return 1 if missing or extra or builtins else 0


if __name__ == '__main__':
    sys.exit(main())
