#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets from the simulated router's
fixtures and the captured ubus vectors:

    fuzz/make_corpus.py [VECTORS]     (VECTORS: /work/shared/ubus/vectors)

replies, operations  the daemon's replies as the fixture makes them
files                the fixture root's /proc and configuration files
survey               "scanResult" answers of a few access points
broker               what clients and servers sent in the captured transcripts
client               broker scripts: greeting, lookup answer, reply, status, cut
blobmsg              the captured blobmsg buffers
gb2312               GB2312 and UTF-8 texts

iwpriv reads its input through a data provider; its corpus is what the
fuzzer kept from a run (see the README). text's few seeds are written by
hand. Files are named after their
content, so running this again changes nothing unless the sources did.
"""
import hashlib
import json
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
FIXTURES = os.path.join(TOP, "sim", "fixtures")

BLOBMSG_ARRAY, BLOBMSG_TABLE, BLOBMSG_STRING, BLOBMSG_INT32 = 1, 2, 3, 5


def pad4(b):
    return b + b"\0" * (-len(b) % 4)


def attr(id_, payload, extended=False):
    head = (0x80000000 if extended else 0) | id_ << 24 | (4 + len(payload))
    return struct.pack(">I", head) + payload


def blobmsg(type_, name, value):
    name = (name or "").encode()
    hdr = pad4(struct.pack(">H", len(name)) + name + b"\0")
    return pad4(attr(type_, hdr + value, extended=True))


def encode(name, value):
    if isinstance(value, bool):
        return blobmsg(BLOBMSG_INT32, name, struct.pack(">i", int(value)))
    if isinstance(value, int):
        return blobmsg(BLOBMSG_INT32, name, struct.pack(">i", value))
    if isinstance(value, str):
        return blobmsg(BLOBMSG_STRING, name, value.encode() + b"\0")
    if isinstance(value, dict):
        return blobmsg(BLOBMSG_TABLE, name, b"".join(encode(k, v) for k, v in value.items()))
    if isinstance(value, list):
        return blobmsg(BLOBMSG_ARRAY, name, b"".join(encode(None, v) for v in value))
    raise TypeError(value)


def daemon_replies(limit=None):
    """The reply lists of the fixture daemon: a table or array named after
    the object (arrays cut to limit entries); the management object's parts
    under its own name; the device type reply at the top level."""
    with open(os.path.join(FIXTURES, "dralod.json")) as f:
        state = json.load(f)
    out = []
    for obj, body in state.items():
        if obj == "dralod.vorna.mf":
            for part, value in body.items():
                if part == "devcfg":
                    out.append(b"".join(encode(k, v) for k, v in value[0].items()))
                else:
                    out.append(encode(obj, value))
        else:
            out.append(encode(obj, body[:limit] if isinstance(body, list) else body))
    return out


def hex_file(path):
    with open(path) as f:
        return bytes(int(x, 16) for x in f.read().split())


def write(target, seeds):
    d = os.path.join(HERE, target, "corpus")
    os.makedirs(d, exist_ok=True)
    for s in seeds:
        name = hashlib.sha1(s).hexdigest()[:16]
        with open(os.path.join(d, name), "wb") as f:
            f.write(s)


def with_length(b):
    return struct.pack(">H", len(b)) + b


# Operations of fuzz_operations, in its table's order.
OPERATIONS = 38


def files_seeds():
    root = os.path.join(FIXTURES, "root")
    order = ["proc/net/dev", "proc/net/ip_conntrack", "proc/stat", "proc/wlan0/sta_info",
             "dralo/pelorix/plug.conf", "etc/zk_version.conf"]
    seeds = []
    for i, rel in enumerate(order):
        with open(os.path.join(root, rel), "rb") as f:
            seeds.append(bytes([i]) + f.read())
    return seeds


def bss(ssid, channel=6, signal=40, standard=0x0B, width=0, security=0, capability=0):
    rec = bytearray(176)
    rec[0:6] = bytes([0x12, 0x9F, 0x44, 0x01, 0xAA, channel])
    rec[6:6 + len(ssid)] = ssid
    struct.pack_into("<II", rec, 96, security, width)
    struct.pack_into("<H", rec, 106, capability)
    rec[108] = channel
    rec[126] = signal
    rec[128] = standard
    return bytes(rec)


def survey_seeds():
    aps = [
        bss(b"CoffeeCorner"),
        bss(b"Flat-3B", channel=11, width=0x02 | 0x04, security=0x0400, capability=0x10),
        bss("咖啡馆".encode("gb2312"), channel=36, standard=0x4C, width=0x40,
            security=0x04000400, capability=0x10),
        bss(b"old-wep", standard=0x01, capability=0x10),
        bss(b"tkip", security=0x01000000, capability=0x10, standard=0x48),
    ]
    seeds = [bytes([len(aps), 0, 0, 0]) + b"".join(aps)]
    seeds += [bytes([1, 0, 0, 0]) + a for a in aps]
    seeds.append(bytes([0, 0, 0, 0]))
    return seeds


TITLE = re.compile(r"^=== \d+\. (\S+?)(?:\(\w+\))? -> (\S+?)(?:\(\w+\))?: (\w+) .*")


def broker_seeds(vectors):
    """Client and server messages of each transcript; ids the broker chose
    become the fuzz target's placeholders."""
    seeds = []
    tdir = os.path.join(vectors, "transcripts")
    for name in sorted(os.listdir(tdir)):
        messages, cur = [], None
        with open(os.path.join(tdir, name)) as f:
            for line in f:
                m = TITLE.match(line)
                if m:
                    cur = [m.group(1), m.group(2), m.group(3), b""]
                    messages.append(cur)
                elif line.startswith("hex ") and cur:
                    cur[3] += bytes.fromhex("".join(line.split()[1:]))
                elif line.startswith("==="):
                    cur = None
        peers = {}
        objects = set()
        for src, dst, typ, raw in messages:
            if src == "broker" and typ == "HELLO" and len(raw) >= 8:
                peers[raw[4:8]] = dst
            if src == "broker" and len(raw) > 12:
                for i in range(12, len(raw) - 7, 4):
                    if raw[i:i + 4] == b"\x03\x00\x00\x08":
                        objects.add(raw[i + 4:i + 8])
        conns = {"client": 0, "server": 1}
        seed = b""
        for src, dst, typ, raw in messages:
            if dst != "broker" or src not in conns:
                continue
            for peer, who in peers.items():
                raw = raw.replace(peer, b"CLI%d" % conns.get(who, 0))
            for obj in objects:
                raw = raw.replace(obj, b"OBJ!")
            seed += bytes([conns[src]]) + with_length(raw)
        if seed:
            seeds.append(seed)
    return seeds


UBUS_HELLO, UBUS_STATUS, UBUS_DATA = 0, 1, 2
UBUS_INVOKE, UBUS_NOTIFY = 5, 10
UBUS_ATTR_STATUS, UBUS_ATTR_OBJPATH, UBUS_ATTR_OBJID, UBUS_ATTR_OBJTYPE, UBUS_ATTR_DATA = 1, 2, 3, 5, 7
CLIENT_KEEP_OPEN, CLIENT_LIST, CLIENT_FRAMED, CLIENT_FAILING = 1, 2, 4, 8


def ubus_frame(type_, seq, peer, attrs):
    body = b"".join(pad4(a) for a in attrs)
    return struct.pack(">BBHII", 0, type_, seq, peer, 4 + len(body)) + body


def client_seeds():
    """Broker scripts for fuzz_client: the greeting, the lookup answer, the
    daemon's reply and its status, whole, cut into pieces and cut short."""
    with open(os.path.join(FIXTURES, "dralod.json")) as f:
        state = json.load(f)
    obj_id = 0x2000
    seeds = []
    for flags, obj in ((0, "dralod.devinfo"), (CLIENT_LIST, "dralod.wifi.blacklist")):
        u32 = lambda id_, v: attr(id_, struct.pack(">I", v))
        found = ubus_frame(UBUS_DATA, 1, 0, [attr(UBUS_ATTR_OBJPATH, obj.encode() + b"\0"),
                                             u32(UBUS_ATTR_OBJID, obj_id), u32(UBUS_ATTR_OBJTYPE, 7)])
        reply = ubus_frame(UBUS_DATA, 2, obj_id, [u32(UBUS_ATTR_OBJID, obj_id),
                                                  attr(UBUS_ATTR_DATA, encode(obj, state[obj]))])
        frames = [ubus_frame(UBUS_HELLO, 0, 0x0a0b0c0d, []), found,
                  ubus_frame(UBUS_STATUS, 1, 0, [u32(UBUS_ATTR_STATUS, 0)]), reply,
                  ubus_frame(UBUS_STATUS, 2, obj_id, [u32(UBUS_ATTR_STATUS, 0), u32(UBUS_ATTR_OBJID, obj_id)])]
        seeds.append(bytes([flags]) + b"".join(with_length(m) for m in frames))
        halves = [p for m in frames for p in (m[:len(m) // 2], m[len(m) // 2:])]
        seeds.append(bytes([flags]) + b"".join(with_length(p) for p in halves))
        for cut in range(1, len(halves)):
            seeds.append(bytes([flags | CLIENT_KEEP_OPEN]) + b"".join(with_length(p) for p in halves[:cut]))
        # The same exchange with allocations failing from the n-th on.
        for n in (0, 1, 3, 8, 20):
            seeds.append(bytes([flags | CLIENT_FAILING, n]) + b"".join(with_length(m) for m in frames))
        # Framed: messages that answer nothing of the request, of any type,
        # peer and sequence, flooding while its answer is pending.
        def framed(type_, seq, peer, attrs):
            return with_length(bytes([type_]) + struct.pack(">HI", seq, peer) + b"".join(attrs))
        head = [framed(UBUS_HELLO, 0, 0x0a0b0c0d, []),
                framed(UBUS_DATA, 1, 0, [attr(UBUS_ATTR_OBJPATH, obj.encode() + b"\0"),
                                        u32(UBUS_ATTR_OBJID, obj_id), u32(UBUS_ATTR_OBJTYPE, 7)]),
                framed(UBUS_STATUS, 1, 0, [u32(UBUS_ATTR_STATUS, 0)])]
        filler = attr(UBUS_ATTR_DATA, bytes(2000))
        for type_, seq, peer in ((UBUS_INVOKE, 7, 0x0a0b0c0d), (UBUS_NOTIFY, 9, 0x1234),
                                 (0x7e, 2, obj_id), (UBUS_DATA, 3, obj_id), (UBUS_STATUS, 2, 5)):
            flood = [framed(type_, seq, peer, [u32(UBUS_ATTR_OBJID, peer), filler])] * 40
            seeds.append(bytes([flags | CLIENT_FRAMED | CLIENT_KEEP_OPEN]) + b"".join(head + flood))
    return seeds


def gb2312_seeds():
    texts = ["咖啡馆", "家庭网络-5G", "中文 SSID 测试", "ǎ é ü ×", "Flat-3B", "€ unknown"]
    seeds = []
    for t in texts:
        seeds.append(t.encode("utf-8"))
        try:
            seeds.append(t.encode("gb2312"))
        except UnicodeEncodeError:
            pass
    return seeds


def main():
    vectors = sys.argv[1] if len(sys.argv) > 1 else "/work/shared/ubus/vectors"
    replies = daemon_replies()
    replies += [hex_file(os.path.join(vectors, "blobmsg", f))[4:]
                for f in ("reply_devinfo.hex", "reply_neighbourinfo.hex")]
    write("replies", replies)

    everything = b"".join(with_length(r) for r in daemon_replies(limit=2))
    write("operations", [bytes([i]) + everything for i in range(OPERATIONS)])

    write("files", files_seeds())
    write("survey", survey_seeds())
    write("broker", broker_seeds(vectors))
    bdir = os.path.join(vectors, "blobmsg")
    buffers = [hex_file(os.path.join(bdir, f)) for f in sorted(os.listdir(bdir))]
    write("blobmsg", buffers + [b[4:] for b in buffers])
    write("gb2312", gb2312_seeds())
    write("client", client_seeds())


if __name__ == "__main__":
    main()
