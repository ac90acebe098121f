#!/usr/bin/env python3
"""Compares two `vst2host info --json` reports (Linux and Windows builds) field by field,
ignoring the path. Prints one line "LABEL: N fields, M differ" and each differing field;
exits 1 when any differs.

    compare_info.py LINUX.json WINDOWS.json LABEL
"""
import json
import sys

linux, win = (json.load(open(path)) for path in sys.argv[1:3])
for record in (linux, win):
    record.pop("path", None)
diff = [key for key in sorted(set(linux) | set(win)) if linux.get(key) != win.get(key)]
for key in diff:
    print(f"  {key}: Linux {linux.get(key)!r}, Windows {win.get(key)!r}")
print(f"{sys.argv[3]}: {len(linux)} fields, {len(diff)} differ")
sys.exit(1 if diff else 0)
