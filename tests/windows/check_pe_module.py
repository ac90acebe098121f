#!/usr/bin/env python3
"""Checks a Windows module's export and import tables, as objdump -p prints them.

A module must export exactly the names given (none for a program) and import from Windows'
own system DLLs only, so that it runs from a bare folder on any Windows.
    check_pe_module.py OBJDUMP MODULE [EXPORT...]
"""
import re
import subprocess
import sys

SYSTEM_DLLS = {"kernel32", "user32", "gdi32", "msvcrt", "advapi32", "shell32", "ole32",
               "comdlg32", "comctl32", "msimg32", "winmm", "imm32", "uxtheme"}


def main():
    objdump, module, wanted = sys.argv[1], sys.argv[2], sorted(sys.argv[3:])
    dump = subprocess.run([objdump, "-p", module], check=True, capture_output=True, text=True).stdout
    imports = re.findall(r"DLL Name: (\S+)", dump)
    foreign = [dll for dll in imports
               if dll.lower().removesuffix(".dll") not in SYSTEM_DLLS
               and not dll.lower().startswith("api-ms-win-")]
    exports = []
    table = dump.find("[Ordinal/Name Pointer] Table")
    if table >= 0:
        for line in dump[table:].splitlines()[1:]:
            row = re.match(r"\s+\[\s*\d+\]\s+(\S+)", line)
            if not row:
                break
            exports.append(row.group(1))
    exports.sort()
    print(f"{module}: exports {exports}, imports {imports}")
    failed = False
    if foreign:
        print(f"  imports from libraries that Windows does not ship: {foreign}")
        failed = True
    if exports != wanted:
        print(f"  expected the exports {wanted}")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
