#!/usr/bin/env python3
"""A stand-in for an NSM session server, enough to open and save a Qtractor session headless.

Qtractor started with NSM_URL pointing here announces itself over OSC (UDP); this server
answers the announcement and then sends what its standard input asks for, one command a line:

    open PATH NAME ID   /nsm/client/open: Qtractor opens (or makes) PATH/NAME.qts
    loaded              /nsm/client/session_is_loaded
    save                /nsm/client/save: Qtractor writes its session
    quit                end this server

It prints one line per event on standard output, flushed at once:

    url osc.udp://127.0.0.1:PORT/   (first line: the NSM_URL to give Qtractor)
    announce NAME CAPABILITIES      the client announced itself (and was answered)
    reply PATH MESSAGE              the client's /reply to a command
    error PATH CODE MESSAGE         the client's /error
    message PATH ARGS...            anything else the client sent (dirty/clean, progress, ...)
"""
import socket
import struct
import sys
import threading


def pad(data: bytes) -> bytes:
    return data + b"\0" * (4 - len(data) % 4)


def encode(path: str, *args) -> bytes:
    tags = ","
    body = b""
    for arg in args:
        if isinstance(arg, int):
            tags += "i"
            body += struct.pack(">i", arg)
        elif isinstance(arg, float):
            tags += "f"
            body += struct.pack(">f", arg)
        else:
            tags += "s"
            body += pad(str(arg).encode())
    return pad(path.encode()) + pad(tags.encode()) + body


def read_string(data: bytes, at: int):
    end = data.index(b"\0", at)
    return data[at:end].decode(errors="replace"), (end // 4 + 1) * 4


def decode(data: bytes):
    """One OSC message (bundles are opened and their first message taken)."""
    if data.startswith(b"#bundle\0"):
        size = struct.unpack(">i", data[16:20])[0]
        return decode(data[20:20 + size])
    path, at = read_string(data, 0)
    if at >= len(data):
        return path, []
    tags, at = read_string(data, at)
    args = []
    for tag in tags[1:]:
        if tag == "i":
            args.append(struct.unpack(">i", data[at:at + 4])[0])
            at += 4
        elif tag == "f":
            args.append(struct.unpack(">f", data[at:at + 4])[0])
            at += 4
        elif tag == "h":
            args.append(struct.unpack(">q", data[at:at + 8])[0])
            at += 8
        elif tag == "d":
            args.append(struct.unpack(">d", data[at:at + 8])[0])
            at += 8
        elif tag in "sS":
            text, at = read_string(data, at)
            args.append(text)
        elif tag in "TFNI":
            args.append(tag)
        else:
            args.append("?" + tag)
            break
    return path, args


class Server:
    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.client = None
        self.lock = threading.Lock()

    def say(self, *words):
        with self.lock:
            print(" ".join(str(w).replace("\n", " ") for w in words), flush=True)

    def send(self, path, *args):
        if self.client is None:
            self.say("error", path, "-1", "no client has announced itself")
            return
        self.sock.sendto(encode(path, *args), self.client)

    def listen(self):
        while True:
            data, sender = self.sock.recvfrom(65536)
            try:
                path, args = decode(data)
            except (ValueError, struct.error, IndexError):
                self.say("message", "(undecodable)", len(data), "bytes")
                continue
            if path == "/nsm/server/announce":
                self.client = sender
                self.sock.sendto(encode("/reply", "/nsm/server/announce", "Welcome", "veltrana-nsm",
                                        ":server-control:"), sender)
                self.say("announce", *(args[:2] or ["?"]))
            elif path == "/reply":
                self.say("reply", *args)
            elif path == "/error":
                self.say("error", *args)
            else:
                self.say("message", path, *args)


def main():
    server = Server()
    server.say("url", "osc.udp://127.0.0.1:%d/" % server.sock.getsockname()[1])
    threading.Thread(target=server.listen, daemon=True).start()
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "open" and len(words) == 4:
            server.send("/nsm/client/open", words[1], words[2], words[3])
        elif words[0] == "loaded":
            server.send("/nsm/client/session_is_loaded")
        elif words[0] == "save":
            server.send("/nsm/client/save")
        elif words[0] == "quit":
            break
        else:
            server.say("error", "(stdin)", "-1", "unknown command: " + line.strip())


if __name__ == "__main__":
    main()
