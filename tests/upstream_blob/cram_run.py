#!/usr/bin/env python3
"""Runs cram test files (.t) and compares each command's output with the
file's expectations, as the cram tool does for the subset libubox's blob
tests use: `  $ ` commands, `  > ` continuations, expected lines (` (esc)`
for escaped bytes) and `  [N]` exit statuses, all run by one shell.

    cram_run.py --bin NAME=PROGRAM... [--emulator CMD] [--fuzz CORPUS] FILE.t...

Each NAME and NAME-san runs PROGRAM (behind the emulator, if any);
`valgrind` runs its program directly: memory errors are the sanitizer
build's to find. --fuzz also runs test-fuzz on every file of CORPUS, which
must end with status 0."""

import argparse
import codecs
import difflib
import os
import shlex
import subprocess
import sys
import tempfile

SALT = "CRAM_RUN_8c1f"


def parse(path):
    """The file's commands, each with its expected output lines (bytes)."""
    tests = []
    for line in open(path, "rb").read().decode("utf-8", "surrogateescape").splitlines():
        if line.startswith("  $ "):
            tests.append({"cmd": [line[4:]], "want": []})
        elif line.startswith("  > ") and tests and not tests[-1]["want"]:
            tests[-1]["cmd"].append(line[4:])
        elif line.startswith("  ") and tests:
            tests[-1]["want"].append(expected_line(line[2:]))
    return tests


def expected_line(text):
    raw = text.encode("utf-8", "surrogateescape")
    if raw.endswith(b" (esc)"):
        return codecs.escape_decode(raw[: -len(b" (esc)")])[0]
    return raw


def write_bin(folder, programs, emulator):
    for name, program in programs:
        for alias in (name, name + "-san"):
            script = os.path.join(folder, alias)
            with open(script, "w") as f:
                f.write("#!/bin/sh\nexec %s \"$@\"\n" % shlex.join(emulator + [program]))
            os.chmod(script, 0o755)
    # valgrind's options, then the program.
    with open(os.path.join(folder, "valgrind"), "w") as f:
        f.write('#!/bin/sh\nwhile [ "${1#--}" != "$1" ]; do shift; done\nexec "$@"\n')
    os.chmod(os.path.join(folder, "valgrind"), 0o755)


def run(path, tests, bin_dir, work):
    """Each command's output lines and exit status, from one shell."""
    script = []
    for i, t in enumerate(tests):
        script.extend(t["cmd"])
        script.append("echo %s $? %d" % (SALT, i))
    env = dict(os.environ, LANG="C", LC_ALL="C", TZ="GMT", CDPATH="", HOME=work, TMPDIR=work,
               TESTDIR=os.path.dirname(os.path.abspath(path)), TESTFILE=os.path.basename(path),
               TEST_BIN_DIR=bin_dir)
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
    out = subprocess.run(["/bin/sh", "-"], input=("\n".join(script) + "\n").encode(),
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=work,
                         env=env).stdout
    got = [None] * len(tests)
    lines = []
    for line in out.split(b"\n"):
        text, marker, rest = line.partition(SALT.encode() + b" ")
        if not marker:
            lines.append(line)
            continue
        # Output without a final newline ends on the marker's line.
        if text:
            lines.append(text)
        status, index = rest.split()
        got[int(index)] = (lines, int(status))
        lines = []
    return got


def check(path, tests, got):
    failed = 0
    for t, result in zip(tests, got):
        if result is None:
            print("%s: `%s`: the shell ended before it" % (path, t["cmd"][0]))
            failed += 1
            continue
        lines, status = result
        if status != 0:
            lines = lines + [b"[%d]" % status]
        if lines != t["want"]:
            failed += 1
            print("%s: `%s` printed other than expected:" % (path, " ".join(t["cmd"])))
            diff = difflib.unified_diff([repr(w) for w in t["want"]], [repr(g) for g in lines],
                                        "expected", "output", lineterm="")
            print("\n".join(diff))
    return failed


def run_fuzz(bin_dir, corpus):
    inputs = sorted(os.path.join(corpus, f) for f in os.listdir(corpus))
    done = subprocess.run([os.path.join(bin_dir, "test-fuzz")] + inputs)
    print("%s: %d inputs through test-fuzz, status %d" % (corpus, len(inputs), done.returncode))
    return 1 if done.returncode != 0 else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", action="append", default=[], metavar="NAME=PROGRAM")
    ap.add_argument("--emulator", default="")
    ap.add_argument("--fuzz", metavar="CORPUS")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    programs = [b.split("=", 1) for b in args.bin]
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        bin_dir = os.path.join(tmp, "bin")
        os.mkdir(bin_dir)
        write_bin(bin_dir, programs, shlex.split(args.emulator))
        for path in args.files:
            work = tempfile.mkdtemp(dir=tmp)
            tests = parse(path)
            if not tests:
                print("%s: no commands" % path)
                failed += 1
                continue
            bad = check(path, tests, run(path, tests, bin_dir, work))
            print("%s: %d of %d commands as expected" % (path, len(tests) - bad, len(tests)))
            failed += bad
        if args.fuzz:
            failed += run_fuzz(bin_dir, args.fuzz)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
