#!/usr/bin/env python3
"""The house rules a compiler does not check (HACKING.md), over our sources.
Usage: check_style.py SOURCE_DIR. Prints each breach; exits 1 when any."""
import pathlib
import re
import sys

# (what is refused, pattern, folders it holds for, files exempt, why)
RULES = [
    ("export marks on a definition", r"^PELORIX_API ", ["src"], [],
     "the header's declaration carries linkage and visibility"),
    ("extern \"C\" block around definitions", r'^\} // extern "C"',
     ["src", "compat"], [],
     "the header's declaration carries the linkage"),
    ("file-local static", r"^static (?!assert|inline|_assert)",
     ["src", "compat", "sim", "tools", "tests", "bench", "fuzz"], [],
     "file-local code lives in an anonymous namespace"),
    ("kCamel constant", r"(?<!::)\bk[A-Z][A-Za-z0-9]*\b",  # other libraries' own are theirs
     ["src", "compat", "sim", "tools", "tests", "bench", "fuzz"], [],
     "constants are snake_case"),
    ("trace number from the source line", r"__LINE__", ["src"], [],
     "trace numbers are fixed literals: the host sees the lines"),
    ("the public header by angle brackets", r"#include <pelorix\.h>",
     ["src", "tests", "bench", "fuzz"], [],
     "in-tree code includes \"pelorix.h\"; <pelorix.h> is for hosts (tests/install)"),
    ("host-visible text outside the front end",
     r"\b(std::)?(puts|printf|fprintf|vprintf|perror|fputs)\(", ["src"],
     ["src/common/trace.cpp", "src/common/log.cpp"],
     "text for the host goes through common/trace.h"),
]

SUFFIXES = {".cpp", ".h"}
C_HEADERS = "compat/ubus/include"  # plain C99 for C users: static inline is theirs


def sources(root, folder):
    base = root / folder
    for path in sorted(base.rglob("*")):
        rel = path.relative_to(root).as_posix()
        if path.suffix in SUFFIXES and not rel.startswith(C_HEADERS):
            yield rel, path


def comment_free(line):
    return line.split("//", 1)[0]


def main():
    root = pathlib.Path(sys.argv[1])
    breaches = 0
    for what, pattern, folders, exempt, why in RULES:
        regex = re.compile(pattern)
        for folder in folders:
            for rel, path in sources(root, folder):
                if rel in exempt:
                    continue
                for n, line in enumerate(path.read_text().splitlines(), 1):
                    text = line if "//" in pattern else comment_free(line)
                    if regex.search(text):
                        print(f"{rel}:{n}: {what} ({why}): {line.strip()}")
                        breaches += 1
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
