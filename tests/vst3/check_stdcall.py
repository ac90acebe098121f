#!/usr/bin/env python3
"""Checks that every interface method our 32-bit Windows code defines is __stdcall.

MinGW's default for member functions on i686 is __thiscall, which a host calling through
the interface's __stdcall slots would crash on. A __stdcall function's symbol carries the
bytes it pops as an "@N" suffix; this lists the defined functions of the given objects or
archives (nm -C) whose name is a method of an interface in vst3/vst3_interfaces.h or
vst3/vst3_base.h, and fails for any without the suffix. Thunks are skipped: they jump into
the checked functions. Classes and Class::method names given after --skip are no interface
implementations (a host-side helper, the editor's controller methods of the same name).
    check_stdcall.py NM HEADER... -- ARCHIVE... [--skip CLASS...]
"""
import re
import subprocess
import sys


def main():
    args = sys.argv[1:]
    nm = args.pop(0)
    split = args.index("--")
    headers, rest = args[:split], args[split + 1:]
    skip = []
    if "--skip" in rest:
        at = rest.index("--skip")
        rest, skip = rest[:at], rest[at + 1:]
    methods = set()
    for header in headers:
        methods |= set(re.findall(r"VST3_CALL\s+(\w+)\s*\(", open(header).read()))
    checked, missing = 0, []
    for archive in rest:
        dump = subprocess.run([nm, "-C", "--defined-only", archive], check=True, capture_output=True,
                              text=True).stdout
        for line in dump.splitlines():
            row = re.match(r"[0-9a-f]+ [TtWw] (.*)$", line)
            if not row or "thunk" in row.group(1):
                continue
            symbol = row.group(1)
            name = re.match(r"(.*)::(\w+)\(.*\)(@\d+)?$", symbol)
            qualified = f"{name.group(1)}::{name.group(2)}" if name else ""
            if not name or name.group(2) not in methods or any(
                    name.group(1).endswith(c) or qualified.endswith(c) for c in skip):
                continue
            checked += 1
            if not name.group(3):
                missing.append(symbol)
    print(f"stdcall: {checked} interface methods checked, {len(missing)} without __stdcall")
    for symbol in missing:
        print(f"  {symbol}")
    return 1 if missing or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
