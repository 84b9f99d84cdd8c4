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
     ["src", "base", "compat"], [],
     "the header's declaration carries the linkage"),
    ("file-local static", r"^static (?!assert|inline|_assert)",
     ["src", "base", "compat", "sim", "tools", "tests", "bench", "fuzz"], [],
     "file-local code lives in an anonymous namespace"),
    ("kCamel constant", r"(?<!::)\bk[A-Z][A-Za-z0-9]*\b",  # other libraries' own are theirs
     ["src", "base", "compat", "sim", "tools", "tests", "bench", "fuzz"], [],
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

# A definition of an export: a line at column 0 naming it, up to its body.
DEFINITION = re.compile(r"^[A-Za-z_][^(;]*?\b([A-Za-z_]\w*)\(")
# A body that returns a constant, or nothing, cannot throw.
CONSTANT_BODY = re.compile(r"\{\s*(return [-\w]+;)?\s*\}$")
GUARD = "EXPORT_FAILS_WITH("
C_HEADERS = "compat/ubus/include"  # plain C99 for C users: static inline is theirs


def sources(root, folder):
    base = root / folder
    for path in sorted(base.rglob("*")):
        rel = path.relative_to(root).as_posix()
        if path.suffix in SUFFIXES and not rel.startswith(C_HEADERS):
            yield rel, path


def comment_free(line):
    return line.split("//", 1)[0]


def exported_functions(root):
    text = (root / "include/pelorix.h").read_text()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    found = set()
    for m in re.finditer(r"\bPELORIX_API\b([^;{]*)", text):
        decl = re.sub(r"__attribute__\s*\(\(.*?\)\)", " ", m.group(1), flags=re.S)
        if "(" in decl and "visibility" not in decl:
            found.add(re.findall(r"[A-Za-z_]\w*", decl.split("(")[0])[-1])
    return {name for name in found if not name.isupper()}  # macros are no exports


def unguarded_exports(root):
    """Every export's definition is a function-try-block ending in the
    guard (common/export_guard.h), or one that returns a constant; handlers
    made by a HANDLER macro carry it in the macro. A bare noexcept would
    turn the exception into a crash, so it does not count."""
    exports = exported_functions(root)
    seen, problems = set(), []
    for rel, path in sources(root, "src"):
        lines = path.read_text().splitlines()
        for n, line in enumerate(lines):
            if re.match(r"#define \w*HANDLER\(", line):
                end = n
                while lines[end].endswith("\\"):
                    end += 1
                macro = lines[n:end + 1]
                bodies = sum(1 for text in macro if text.strip().startswith("{") or "try {" in text)
                guards = sum(1 for text in macro if GUARD in text)
                if bodies != guards or "try {" not in " ".join(macro):
                    problems.append(f"{rel}:{n + 1}: handler macro without the export guard")
            # Handlers and list releases made from a table's X(...) lines.
            if re.match(r"^\s*(X|HANDLER)\(", line):
                seen.update(name for name in re.findall(r"\w+", line) if name in exports)
            m = DEFINITION.match(line)
            if not m or m.group(1) not in exports or line.rstrip().endswith(";"):
                continue
            name = m.group(1)
            seen.add(name)
            if CONSTANT_BODY.search(line):
                continue
            end = n
            while end < len(lines) and lines[end] not in ("{", "try {"):
                end += 1
            close = end
            while close < len(lines) and lines[close] != "}":
                close += 1
            if end == len(lines) or lines[end] != "try {" or close + 1 >= len(lines) or \
                    not lines[close + 1].startswith(GUARD):
                problems.append(f"{rel}:{n + 1}: export {name} not behind the export guard")
    for name in sorted(exports - seen):
        problems.append(f"include/pelorix.h: export {name} has no definition this check can see")
    return problems


def main():
    root = pathlib.Path(sys.argv[1])
    breaches = 0
    for problem in unguarded_exports(root):
        print(f"{problem} (an exception must not unwind into the host)")
        breaches += 1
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
