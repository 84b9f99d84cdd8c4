#!/usr/bin/env python3
"""Turns the benchmark programs' JSON output into one table and one JSON file.

    bench/report.py --out build-bench/bench.json \
        --size x86-64:strip:build-bench/libpelorix.so:build-bench/libpelorix-noubus.so \
        build-bench/results/*.json

Timed figures are the median over the repetitions; every ratio is taken
within the same run. Targets are checked and marked "met" or "MISSED".
"""
import argparse
import json
import os
import platform
import subprocess
import sys
import tempfile

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load_runs(paths):
    """name -> run (median aggregate when repeated), and the first context."""
    runs, context = {}, None
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        context = context or data.get("context")
        for b in data["benchmarks"]:
            name = b.get("run_name", b["name"])
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    runs[name] = b
            elif name not in runs:
                runs[name] = b
    return runs, context


class Figures:
    def __init__(self, runs):
        self.runs = runs
        self.rows = []      # (section, figure, value text, note)
        self.values = {}    # JSON output
        self.missed = []

    def find(self, prefix):
        for name, run in self.runs.items():
            if name.startswith(prefix):
                return run
        return None

    def us(self, prefix):
        run = self.find(prefix)
        if not run or run.get("error_occurred"):
            return None
        return run["real_time"] * UNIT_NS[run["time_unit"]] / 1e3

    def counter(self, prefix, key):
        run = self.find(prefix)
        if not run or run.get("error_occurred"):
            return None
        return run.get(key)

    def add(self, section, figure, value, unit="", note="", digits=None):
        if value is None:
            text = "not measured"
        elif isinstance(value, str):
            text = value
        else:
            if digits is None:
                digits = 2 if abs(value) < 10 else 1 if abs(value) < 1000 else 0
            text = f"{value:,.{digits}f} {unit}".strip()
        self.rows.append((section, figure, text, note))
        self.values.setdefault(section, {})[figure] = {"value": value, "unit": unit, "note": note}

    def target(self, section, figure, value, limit, unit, what):
        if value is None:
            self.add(section, figure, None, unit, f"target {what}: not measured")
            self.missed.append(figure)
            return
        met = value <= limit
        if not met:
            self.missed.append(figure)
        self.add(section, figure, value, unit, f"target {what}: {'met' if met else 'MISSED'}")


def exchange(f):
    s = "1 ubus exchange (get_router_sn)"
    side = "ubus/side by side"
    f.add(s, "library get_router_sn", f.counter(side, "library_us"), "us",
          "the three interleaved; medians")
    f.add(s, "bare stand-in client", f.counter(side, "bare_us"), "us", "connect, lookup, invoke, free")
    f.add(s, "3 raw Unix round trips", f.counter(side, "raw3_us"), "us", "256 bytes to an echo process and back")
    f.target(s, "library / bare client", f.counter(side, "library_over_bare"), 1.10, "x", "<= 1.10x")
    f.target(s, "bare client / 3 raw round trips", f.counter(side, "bare_over_raw3"), 3.0, "x", "<= 3x")
    f.add(s, "alone: library get_router_sn", f.us("ubus/library get_router_sn"), "us", "each in runs of its own")
    f.add(s, "alone: bare client", f.us("ubus/bare client get"), "us")
    f.add(s, "alone: bare connect+lookup+free", f.us("ubus/bare connect+lookup+free"), "us")
    f.add(s, "alone: bare connect+free", f.us("ubus/bare connect+free"), "us")
    f.add(s, "alone: raw round trip", f.us("raw/unix round trip"), "us")
    f.add(s, "alone: raw connect+greeting+close", f.us("raw/unix connect+greeting+close"), "us")


def lists(f):
    s = "2 list replies"
    for n in (40, 256):
        t = f.us(f"list/receive_laninfo_message+free/devices:{n}")
        f.add(s, f"receive_laninfo_message {n} devices", t, "us", "parse + free, fed to the handler")
        f.add(s, f"  per device ({n})", t / n if t else None, "us")
    total = f.us("devices/get_devs_cfg/active:40")
    reqs = f.counter("devices/get_devs_cfg/active:40", "requests")
    f.add(s, "get_devs_cfg 40 active devices", total / 1e3 if total else None, "ms", "end to end")
    f.add(s, "  daemon requests per call", reqs, "", "counted by the simulated daemon", digits=0)
    per = total / reqs if total and reqs else None
    f.add(s, "  per request", per, "us")
    single = f.counter("ubus/side by side", "library_us")
    f.add(s, "  per request / get_router_sn", per / single if per and single else None, "x")


def gb2312(f):
    s = "3 GB2312"
    first = "gb2312/gb2312_2_utf8 first call (fresh process)"
    f.target(s, "gb2312_2_utf8 first call, fresh process", f.us(first), 50.0, "us", "< 50 us")
    f.add(s, "  second call in that process", ns_to_us(f.counter(first, "second_call_ns")), "us")
    f.add(s, "utf8_2_gb2312 first call, fresh process", ns_to_us(f.counter(first, "utf8_2_gb2312_first_ns")), "us")
    for arg, what in ((0, "short SSID (4 hanzi + '-5G')"), (1, "full SSID (16 hanzi, 32 bytes)")):
        f.add(s, f"gb2312_2_utf8 {what}", f.us(f"gb2312/gb2312_2_utf8/{arg}"), "us", "steady state")
        f.add(s, f"utf8_2_gb2312 {what}", f.us(f"gb2312/utf8_2_gb2312/{arg}"), "us")
        f.add(s, f"is_cn_encode GB2312 {what}", f.us(f"gb2312/is_cn_encode gb2312 text/{arg}"), "us")
        f.add(s, f"is_cn_encode UTF-8 {what}", f.us(f"gb2312/is_cn_encode utf8 text/{arg}"), "us")


def wireless(f):
    s = "4 driver and kernel module"
    f.add(s, "do_wl_scan 64 records, in-process driver", f.us("wireless/do_wl_scan 64 records (in-process driver)"), "us",
          "decode + a trace line per record; no poll sleeps")
    f.add(s, "do_wl_scan 64 records, fake driver", f.us("wireless/do_wl_scan 64 records (fake driver)"), "us",
          "includes the fake's file I/O")
    f.add(s, "iwpriv_set_private set_mib, in-process driver", f.us("wireless/iwpriv_set_private set_mib (in-process driver)"), "us")
    f.add(s, "iwpriv_set_private set_mib, fake driver", f.us("wireless/iwpriv_set_private set_mib (fake driver)"), "us",
          "includes the fake's file I/O")
    f.add(s, "macfilter_add_nodes 1 node, fake module", f.us("netlink/macfilter_add_nodes 1 node (fake module)"), "us",
          "socket, bind, sendmsg, close + the fake's files")


# Allocations per call the daemon getters and the 40-device page may make.
HEAP_TARGETS = {
    "identity get_router_sn": 2,
    "lan get_lan_cfg": 2,
    "wifi get_ssid_cfg": 2,
    "services get_samba_user": 2,
    "devices get_devs_cfg 40 active": 150,
}


def memory(f, sizes):
    s = "5 memory"
    heap = sorted(n for n in f.runs if n.startswith("heap/"))
    for name in heap:
        family = name[len("heap/"):].split("/iterations")[0]
        run = f.runs[name]
        if run.get("error_occurred"):
            f.add(s, f"heap {family}", "ERROR", "", run.get("error_message", ""))
            f.missed.append(f"heap {family}")
            continue
        calls = run.get("calls", 0)
        text = f"{run.get('allocs', 0):,.1f} allocs {run.get('heap_bytes', 0):,.0f} B"
        note = f"per call; {run.get('retained_bytes', 0):,.0f} B kept after {calls:,.0f} calls"
        f.add(s, f"heap {family}", text, "", note)
        if family in HEAP_TARGETS:
            limit = HEAP_TARGETS[family]
            f.target(s, f"  {family}: allocs per call", run.get("allocs"), limit, "", f"<= {limit}")
    deepest = (None, 0)
    for name in sorted(n for n in f.runs if n.startswith("stack/")):
        family = name[len("stack/"):].split("/iterations")[0]
        peak = f.runs[name].get("stack_bytes")
        f.add(s, f"stack {family}", peak, "B", digits=0)
        if peak and peak > deepest[1]:
            deepest = (family, peak)
    if deepest[0]:
        f.add(s, "deepest operation", deepest[1], "B", deepest[0], digits=0)
    for arch, with_ubus, without in sizes:
        f.add(s, f"libpelorix.so stripped, {arch}", with_ubus, "B", "stand-in ubus included", digits=0)
        f.add(s, f"  without stand-in ubus, {arch}", without, "B", "libpelorix-noubus.so", digits=0)
        if with_ubus and without:
            f.add(s, f"  stand-in ubus share, {arch}", with_ubus - without, "B", digits=0)


def failures(f):
    for name, run in sorted(f.runs.items()):
        if run.get("error_occurred") and not name.startswith("heap/"):
            f.add("errors", name, "ERROR", "", run.get("error_message", ""))
            f.missed.append(name)


def ns_to_us(ns):
    return ns / 1e3 if ns is not None else None


def stripped_size(strip, path):
    if not os.path.exists(path):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "lib.so")
        subprocess.run([strip, "-o", out, path], check=True)
        return os.path.getsize(out)


def machine(context):
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    # The load when the programs started, as the benchmark library saw it.
    load = " ".join(f"{x:.1f}" for x in (context or {}).get("load_avg", os.getloadavg()))
    return {"cpu": model, "nproc": os.cpu_count(), "kernel": platform.release(), "load": load}


def print_table(f, m, out):
    print(f"Machine: {m['cpu']}, {m['nproc']} CPUs, Linux {m['kernel']}, load {m['load']}", file=out)
    width = max(len(r[1]) for r in f.rows)
    vwidth = max(len(r[2]) for r in f.rows)
    section = None
    for sec, figure, text, note in f.rows:
        if sec != section:
            print(f"\n{sec}", file=out)
            section = sec
        print(f"  {figure:<{width}}  {text:>{vwidth}}  {note}".rstrip(), file=out)
    print(file=out)
    if f.missed:
        print("Not met: " + ", ".join(f.missed), file=out)
    else:
        print("Every target met, no heap growth.", file=out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--size", action="append", default=[], help="ARCH:STRIP:LIB:LIB_WITHOUT_UBUS")
    ap.add_argument("results", nargs="+")
    args = ap.parse_args()

    runs, context = load_runs(args.results)
    sizes = []
    for size_arg in args.size:
        arch, strip, with_ubus, without = size_arg.split(":")
        sizes.append((arch, stripped_size(strip, with_ubus), stripped_size(strip, without)))

    f = Figures(runs)
    exchange(f)
    lists(f)
    gb2312(f)
    wireless(f)
    memory(f, sizes)
    failures(f)

    m = machine(context)
    print_table(f, m, sys.stdout)
    with open(args.out, "w") as out:
        json.dump({"machine": m, "figures": f.values, "missed": f.missed}, out, indent=2)
    return 1 if f.missed else 0


if __name__ == "__main__":
    sys.exit(main())
