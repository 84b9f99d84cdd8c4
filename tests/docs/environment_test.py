#!/usr/bin/env python3
"""Every getenv in src/ and tools/ names a variable docs/configuration.md
lists. A name given by a macro is looked up in include/ and src/."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
page = (root / "docs/configuration.md").read_text()

macros = {}
for header in list((root / "include").rglob("*.h")) + list((root / "src").rglob("*.h")):
    for name, value in re.findall(r'#define\s+(\w+)\s+"([^"]*)"', header.read_text()):
        macros[name] = value

calls = []
for folder in ("src", "tools"):
    for source in sorted((root / folder).rglob("*.[ch]*")):
        text = source.read_text()
        for arg in re.findall(r'\b(?:secure_)?getenv\s*\(\s*([^)]*?)\s*\)', text):
            calls.append((source.relative_to(root), arg))

missing = []
for source, arg in calls:
    literal = re.fullmatch(r'"([^"]*)"', arg)
    name = literal.group(1) if literal else macros.get(arg)
    if name is None:
        missing.append(f"{source}: getenv({arg}) names no variable this check can resolve")
    elif f"`{name}`" not in page:
        missing.append(f"{source}: {name} is not in docs/configuration.md")

if not calls:
    missing.append("no getenv found at all: the search is broken")
for m in missing:
    print(m)
sys.exit(1 if missing else 0)
