#!/usr/bin/env python3
"""What a Windows program left behind in a Wine prefix: its files and registry.

  wine_state.py save PREFIX STATE.json     the files and folders under drive_c, and the
                                           keys and values of HKLM (system.reg) and HKCU
                                           (user.reg); run with no wineserver left, so the
                                           registry is written out
  wine_state.py diff BEFORE.json AFTER.json
                                           one line per change, sorted:
                                           "+ file PATH", "- dir PATH", "+ key KEY",
                                           "- key KEY", "+ value KEY\\NAME", "~ value KEY\\NAME"
  wine_state.py value PREFIX KEY NAME      a value's data ("" when absent), for example
                                           wine_state.py value P 'HKLM\\Software\\Veltrana' Vst2Dir

Paths are relative to drive_c with "/"; keys start with HKLM or HKCU.
"""
import json
import os
import re
import sys

# Changes Wine makes by itself on every start, not the program's doing.
IGNORED_VALUES = {
    # the date of the display driver, written by each wineboot
    "DriverDateData",
    # files an NSIS uninstaller run from the user's temporary folder asks to delete at the next
    # boot (its own copy); a standard user's request fails on Windows and changes nothing
    "PendingFileRenameOperations",
}
# Keys Wine's device setup fills in or clears when its services start, at times of their own
# (display adapters, monitors, network cards): never an installer's doing.
IGNORED_KEYS = (
    "hklm\\system\\currentcontrolset\\control\\class\\",
    "hklm\\system\\currentcontrolset\\enum\\",
    "hklm\\software\\microsoft\\windows nt\\currentversion\\networkcards",
    # the fonts Wine registers whenever a process of either view first loads its font cache
    "hklm\\software\\microsoft\\windows\\currentversion\\fonts",
    "hklm\\software\\microsoft\\windows nt\\currentversion\\fonts",
    "hklm\\software\\wow6432node\\microsoft\\windows\\currentversion\\fonts",
    "hklm\\software\\wow6432node\\microsoft\\windows nt\\currentversion\\fonts",
)
# The user's temporary folders: NSIS unpacks its plug-ins and its uninstaller's copy there.
TEMP_FOLDER = re.compile(r"^users/[^/]+/(Temp|AppData/Local/Temp)(/|$)")

HIVES = (("HKLM", "system.reg"), ("HKCU", "user.reg"))
KEY_LINE = re.compile(r"^\[(.*)\](?: \d+)?$")
VALUE_LINE = re.compile(r'^(@|"(?:[^"\\]|\\.)*")=(.*)$')


def unescape(text):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "0": "\0", "t": "\t"}.get(m.group(1), m.group(1)), text)


def parse_data(raw):
    match = re.match(r'^(?:str\(\d+\):)?"(.*)"$', raw)
    if match:
        return unescape(match.group(1))
    return raw


def read_hive(path, root):
    keys = {}
    current = None
    pending = ""
    with open(path, encoding="utf-8", errors="replace") as hive:
        for line in hive:
            line = line.rstrip("\n")
            if pending:
                line = pending + line.lstrip()
                pending = ""
            if line.endswith("\\") and current is not None and not line.startswith("["):
                pending = line[:-1]
                continue
            key = KEY_LINE.match(line)
            if key:
                current = root + "\\" + unescape(key.group(1))
                keys[current] = {}
                continue
            value = VALUE_LINE.match(line)
            if value and current is not None:
                name = "@" if value.group(1) == "@" else unescape(value.group(1)[1:-1])
                keys[current][name] = parse_data(value.group(2))
    return keys


def save(prefix, out):
    drive = os.path.join(prefix, "drive_c")
    files, folders = [], []
    for top, dirs, names in os.walk(drive):
        rel = os.path.relpath(top, drive).replace(os.sep, "/")
        rel = "" if rel == "." else rel + "/"
        folders += [rel + d for d in dirs]
        files += [rel + n for n in names]
    registry = {}
    for root, name in HIVES:
        registry.update(read_hive(os.path.join(prefix, name), root))
    # Key names are case-insensitive on Windows.
    registry = {k.lower(): {n.lower(): v for n, v in values.items()} for k, values in registry.items()}
    with open(out, "w") as f:
        json.dump({"files": sorted(files), "dirs": sorted(folders), "registry": registry}, f)


def diff(before_path, after_path):
    before, after = (json.load(open(p)) for p in (before_path, after_path))
    lines = []
    for kind in ("files", "dirs"):
        word = kind[:-1] if kind == "files" else "dir"
        old, new = set(before[kind]), set(after[kind])
        lines += [f"+ {word} {p}" for p in new - old if not TEMP_FOLDER.match(p)]
        lines += [f"- {word} {p}" for p in old - new if not TEMP_FOLDER.match(p)]
    old, new = ({k: v for k, v in state["registry"].items() if not k.startswith(IGNORED_KEYS)}
                for state in (before, after))
    lines += [f"+ key {k}" for k in new.keys() - old.keys()]
    lines += [f"- key {k}" for k in old.keys() - new.keys()]
    ignored = {v.lower() for v in IGNORED_VALUES}
    for key in new.keys() & old.keys():
        for name in (new[key].keys() | old[key].keys()) - ignored:
            if name not in old[key]:
                lines.append(f"+ value {key}\\{name}")
            elif name not in new[key]:
                lines.append(f"- value {key}\\{name}")
            elif old[key][name] != new[key][name]:
                lines.append(f"~ value {key}\\{name}")
    print("\n".join(sorted(lines)))


def value(prefix, key, name):
    root, _, rest = key.partition("\\")
    hive = dict(HIVES)[root.upper()]
    keys = read_hive(os.path.join(prefix, hive), root.upper())
    for k, values in keys.items():
        if k.lower() == key.lower():
            for n, v in values.items():
                if n.lower() == name.lower():
                    print(v)
                    return
    print("")


def main(argv):
    commands = {"save": (save, 2), "diff": (diff, 2), "value": (value, 3)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) != commands[argv[1]][1] + 2:
        sys.exit(__doc__)
    commands[argv[1]][0](*argv[2:])


if __name__ == "__main__":
    main(sys.argv)
