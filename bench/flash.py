#!/usr/bin/env python3
"""The router's flash: stripped sizes of libpelorix.so and pelorixctl, the
library's NEEDED entries, and where the library's bytes come from.

    flash.py NAME:STRIP:BUILD_DIR ...

Each BUILD_DIR is a firmware (MinSizeRel) build. The breakdown relinks the
library with a link map where the linker writes one (GNU ld): the input
sections kept after --gc-sections, summed by where they come from."""
import os
import re
import shlex
import subprocess
import sys
import tempfile

PARTS = (  # (part, pattern on the input file), first match wins
    ('stand-in', re.compile(r'compat/ubus|libpelorix_ubus')),
    ('tables', re.compile(r'gb2312_table')),
    ('own code', re.compile(r'pelorix_obj\.dir|cxx_runtime\.cpp')),
    # With LTO the library's own objects reach the linker as one: code and tables together.
    ('own code and tables (LTO)', re.compile(r'ltrans')),
    ('C++ runtime', re.compile(r'libstdc\+\+|libsupc\+\+|libgcc|libc\+\+|libunwind|compiler_rt')),
)
ALLOC = re.compile(r'^\s*\.(text|rodata|data|init_array|fini_array|ARM\.ex|gcc_except|eh_frame)')


def stripped(strip, path):
    with tempfile.NamedTemporaryFile() as out:
        subprocess.run([strip, '-o', out.name, path], check=True)
        return os.path.getsize(out.name)


def needed(path):
    out = subprocess.run(['readelf', '-d', path], check=True, capture_output=True, text=True).stdout
    return re.findall(r'\(NEEDED\).*\[(.*)\]', out)


def link_command(build):
    out = subprocess.run(['ninja', '-C', build, '-t', 'commands', 'libpelorix.so'],
                         check=True, capture_output=True, text=True).stdout
    line = out.strip().splitlines()[-1]
    return line.removeprefix(': && ').removesuffix(' && :')


def breakdown(build):
    """{part: bytes} from a GNU ld map, or None where the linker has none."""
    with tempfile.TemporaryDirectory() as tmp:
        lib, map_file = os.path.join(tmp, 'lib.so'), os.path.join(tmp, 'lib.map')
        words = shlex.split(link_command(build))
        words[words.index('-o') + 1] = lib
        words.append('-Wl,-Map=' + map_file)
        if subprocess.run(words, cwd=build, capture_output=True).returncode != 0:
            return None
        parts = {}
        pending = None
        kept = False  # the map lists the discarded sections first
        for line in open(map_file, encoding='utf-8', errors='replace'):
            kept = kept or line.startswith('Linker script and memory map')
            if not kept:
                continue
            if ALLOC.match(line) and len(line.split()) == 1:
                pending = line  # a long section name: its figures follow on the next line
                continue
            text = (pending.rstrip() + ' ' + line.strip()) if pending else line
            pending = None
            if not ALLOC.match(text):
                continue
            fields = text.split()
            if len(fields) < 4 or not fields[2].startswith('0x'):
                continue
            size, source = int(fields[2], 16), ' '.join(fields[3:])
            part = next((p for p, pattern in PARTS if pattern.search(source)), 'other')
            parts[part] = parts.get(part, 0) + size
        return parts


def main():
    for arg in sys.argv[1:]:
        name, strip, build = arg.split(':')
        lib, ctl = os.path.join(build, 'libpelorix.so'), os.path.join(build, 'pelorixctl')
        print(f'{name}: libpelorix.so {stripped(strip, lib):,} B, pelorixctl {stripped(strip, ctl):,} B stripped')
        print(f'{name}: NEEDED {", ".join(needed(lib))}')
        parts = breakdown(build)
        if parts is None:
            print(f'{name}: breakdown: the linker writes no map')
            continue
        total = sum(parts.values())
        shares = ', '.join(f'{p} {v / 1024:.1f} KB' for p, v in sorted(parts.items(), key=lambda x: -x[1]))
        print(f'{name}: breakdown (kept input sections, before stripping, {total / 1024:.1f} KB): {shares}')
    return 0


if __name__ == '__main__':
    sys.exit(main())
