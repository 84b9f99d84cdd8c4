#!/usr/bin/env python3
"""The library sets nothing up at load time: no source file of the tree may
leave a static initialiser in it. The compilers name each file's one
_GLOBAL__sub_I_<file>; those of the C++ runtime linked in (its .cc files)
are the runtime's own.

    static_init.py NM LIBRARY SOURCE_DIR
"""
import pathlib
import subprocess
import sys

PREFIX = "_GLOBAL__sub_I_"


def our_files(top):
    return {p.name for d in ("src", "compat", "base") for p in (top / d).rglob("*.cpp")}


def initialisers(nm, lib):
    out = subprocess.run([nm, lib], check=True, capture_output=True, text=True).stdout
    names = [line.split()[-1] for line in out.splitlines() if line.strip()]
    if not names:
        sys.exit(f"{lib} has no symbol table to read")
    return [n[len(PREFIX):] for n in names if n.startswith(PREFIX)]


def main():
    nm, lib, top = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    found = initialisers(nm, lib)
    ours = sorted(f for f in found if f in our_files(top))
    if ours:
        sys.exit("static initialisers in " + ", ".join(ours))
    print(f"no static initialiser of the tree's own ({len(found)} of the runtime's)")


if __name__ == "__main__":
    main()
