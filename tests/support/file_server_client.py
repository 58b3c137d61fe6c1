#!/usr/bin/env python3
"""An outside check of the loopback file server: framing, checksum, payload.

Starts the loopback servers' program with two file servers over a content
folder, fetches every version of every file from them (whole, and against
its older version where the folder holds one), and checks each file against
the folder: the frames' heads and sequences, the checksum with zlib's
CRC-32, and the payload with the compressed stream model's decoder.

    file_server_client.py SERVER_PROGRAM CONTENT_DIR

Prints one line per server and exits 0 when everything matches.
"""
import os
import select
import signal
import socket
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cmp_model  # noqa: E402

WINDOW = 16384   # the window before any announcement
TIMEOUT = 20.0   # seconds for any one answer


class Fail(Exception):
    pass


def read_folder(directory):
    files, build, deptable = {}, 0, 0
    with open(os.path.join(directory, "index.txt")) as index:
        for line in index:
            words = line.split()
            if words[:1] == ["build"]:
                build = int(words[1])
            elif words[:1] == ["deptable"]:
                deptable = int(words[1])
            elif words[:1] == ["file"]:
                version, base = int(words[1]), int(words[2])
                with open(os.path.join(directory, f"{version}.bin"), "rb") as f:
                    files[version] = (base, f.read())
    return files, build, deptable


class Client:
    def __init__(self, host, port):
        self.sock = socket.create_connection((host, port), timeout=TIMEOUT)
        self.buf = b""
        self.seq = 0xF1

    def frame(self, ftype, *words):
        body = struct.pack(f"<{len(words)}I", *words)
        self.sock.sendall(struct.pack("<BBH", self.seq, ftype, 4 + len(body)) + body)

    def next(self):
        deadline = time.monotonic() + TIMEOUT
        while True:
            if len(self.buf) >= 4:
                seq, ftype, length = struct.unpack_from("<BBH", self.buf)
                if not 4 <= length <= 32772:
                    raise Fail(f"a frame head announcing {length} bytes")
                if len(self.buf) >= length:
                    body, self.buf = self.buf[4:length], self.buf[length:]
                    if seq != self.seq:
                        raise Fail(f"sequence {seq:#x}, the client's is {self.seq:#x}")
                    return ftype, body
            if not select.select([self.sock], [], [], max(0.0, deadline - time.monotonic()))[0]:
                raise Fail("no answer")
            data = self.sock.recv(65536)
            if not data:
                raise Fail("the server closed the connection")
            self.buf += data

    def hello(self):
        self.sock.sendall(b"\x01\x00\x00\x00\x00")
        self.frame(0, 1, 0, 0)
        ftype, body = self.next()
        if ftype != 2 or len(body) != 28:
            raise Fail(f"hello answered with type {ftype}, {len(body) + 4} bytes")
        return struct.unpack("<7I", body)

    def fetch(self, pairs):
        """Requests (version, have) pairs in one batch; the (version, size, checksum, payload) of each."""
        self.seq = (self.seq + 1) & 0xFF
        self.frame(3, *[w for pair in pairs for w in pair])
        got, waiting = [], 0
        for _ in pairs:
            ftype, body = self.next()
            if ftype != 5 or len(body) != 16:
                raise Fail(f"type {ftype} of {len(body) + 4} bytes where a file starts")
            version, size, count, checksum = struct.unpack("<4I", body)
            payload = b""
            while len(payload) < count:
                ftype, body = self.next()
                if ftype != 6 or not body:
                    raise Fail(f"type {ftype} of {len(body) + 4} bytes inside a file")
                payload += body
                waiting += len(body)
                if waiting > WINDOW:
                    raise Fail("more bytes than the window unacknowledged")
                if waiting == WINDOW:
                    self.frame(7, waiting)
                    waiting = 0
            if len(payload) != count:
                raise Fail(f"{len(payload)} data bytes for a count of {count}")
            got.append((version, size, checksum, payload))
        if waiting:
            self.frame(7, waiting)
        return got


def check_server(host, port, files, build, deptable, versions):
    client = Client(host, port)
    hello = client.hello()
    if hello[1] != deptable or hello[2] != build:
        raise Fail(f"hello names table {hello[1]} and build {hello[2]}")
    by_base = {}
    for version, (base, _) in sorted(files.items()):
        by_base.setdefault(base, []).append(version)
    previous = {v: vs[i - 1] for vs in by_base.values() for i, v in enumerate(vs) if i}
    # Every file whole, and against its previous version where there is one.
    pairs = [(v, 0) for v in versions] + [(v, previous[v]) for v in versions if v in previous]
    checked = 0
    for i in range(0, len(pairs), 16):
        batch = pairs[i:i + 16]
        for (asked, have), (version, size, checksum, payload) in zip(batch, client.fetch(batch)):
            plain = files[asked][1]
            if version != asked or size != len(plain):
                raise Fail(f"asked {asked}, got {version} of {size} bytes")
            reference = files[have][1] if have else None
            try:
                decoded = cmp_model.decode(payload, size, reference)
            except cmp_model.Corrupt as e:
                raise Fail(f"{version} (have {have}): {e}")
            if decoded != plain:
                raise Fail(f"{version} (have {have}): the payload decodes to other bytes")
            if checksum != zlib.crc32(struct.pack("<I", version), zlib.crc32(plain)):
                raise Fail(f"{version}: checksum {checksum:#x}")
            checked += 1
    client.sock.close()
    return checked


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program, directory = argv
    files, build, deptable = read_folder(directory)
    server = subprocess.Popen([program, f"--content={directory}", "files=127.0.0.2:0", "files=127.0.0.3:0"],
                              stdout=subprocess.PIPE, text=True)
    try:
        addresses = []
        for line in server.stdout:
            line = line.strip()
            if line == "ready":
                break
            name, address = line.split()
            host, port = address.split(":")
            addresses.append((host, int(port)))
        if len(addresses) != 2:
            raise Fail("the program did not start two file servers")
        versions = sorted(files)
        # Each server serves half of the files.
        for n, (host, port) in enumerate(addresses):
            share = versions[n::2]
            checked = check_server(host, port, files, build, deptable, share)
            print(f"{host}:{port}: {checked} files checked")
    except Fail as e:
        print(f"file server check: {e}", file=sys.stderr)
        return 1
    finally:
        server.send_signal(signal.SIGTERM)
        code = server.wait(timeout=30)
    if code != 0:
        print(f"the program ended with {code}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
