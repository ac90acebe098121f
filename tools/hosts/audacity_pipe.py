#!/usr/bin/env python3
"""Sends scripting commands to a running Audacity through mod-script-pipe, one a line,
and prints each reply.

    audacity_pipe.py 'Help: Command=Import2' 'Import2: Filename=/tmp/in.wav' ...
    audacity_pipe.py --file commands.txt

Audacity must run with the module enabled (tools/hosts/audacity_trial.sh arranges that).
The pipes are per user (/tmp/audacity_script_pipe.to.UID and .from.UID), so only one
scripted Audacity can run for a user at a time; --uid names the user Audacity runs as. Exits 1 when a command's reply does not
end in "BatchCommand finished: OK", or when Audacity gives no reply within --timeout.
"""
import argparse
import os
import select
import sys
import time


def pipe_paths(uid):
    return f"/tmp/audacity_script_pipe.to.{uid}", f"/tmp/audacity_script_pipe.from.{uid}"


def wait_for_pipes(timeout, uid):
    to_path, from_path = pipe_paths(uid)
    deadline = time.monotonic() + timeout
    while not (os.path.exists(to_path) and os.path.exists(from_path)):
        if time.monotonic() > deadline:
            sys.exit(f"no Audacity script pipe after {timeout} s ({to_path})")
        time.sleep(0.2)
    return to_path, from_path


def read_reply(stream, timeout):
    """A reply is lines up to an empty line."""
    lines = []
    buffer = b""
    deadline = time.monotonic() + timeout
    fd = stream.fileno()
    while True:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return lines, False
        ready, _, _ = select.select([fd], [], [], remaining)
        if not ready:
            continue
        chunk = os.read(fd, 65536)
        if not chunk:
            time.sleep(0.05)
            continue
        buffer += chunk
        while b"\n" in buffer:
            line, buffer = buffer.split(b"\n", 1)
            text = line.decode("utf-8", "replace")
            if text == "" and lines:
                return lines, True
            if text != "":
                lines.append(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("commands", nargs="*")
    parser.add_argument("--file")
    parser.add_argument("--timeout", type=float, default=120.0)
    parser.add_argument("--uid", type=int, default=os.getuid())
    args = parser.parse_args()
    commands = list(args.commands)
    if args.file:
        with open(args.file) as f:
            commands += [line.strip() for line in f if line.strip() and not line.startswith("#")]
    to_path, from_path = wait_for_pipes(args.timeout, args.uid)
    status = 0
    with open(to_path, "w") as to_pipe, open(from_path, "rb", buffering=0) as from_pipe:
        for command in commands:
            print(f">>> {command}", flush=True)
            to_pipe.write(command + "\n")
            to_pipe.flush()
            lines, complete = read_reply(from_pipe, args.timeout)
            for line in lines:
                print(line, flush=True)
            if not complete:
                print(f"!!! no complete reply within {args.timeout} s", flush=True)
                return 1
            if not lines or lines[-1] != "BatchCommand finished: OK":
                status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
