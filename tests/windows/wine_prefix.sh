# Sourced by the Wine steps of tools/test-extra.d: what this Wine runs, and its prefix.
# wine_prefix_for_this_wine makes $WINEPREFIX anew unless the Wine installed now made it: a
# prefix made before Wine's 32-bit loader (wine32:i386) was installed cannot run 32-bit
# programs afterwards ("could not load kernel32.dll"), and one from another Wine version may
# not start at all.

# The installed Wine packages and versions, one a line.
installed_wine() {
    dpkg-query -W -f='${binary:Package} ${Version} ${db:Status-Abbrev}\n' wine64 wine32:i386 2>/dev/null \
        | grep ' ii *$' || true
}

wine_prefix_for_this_wine() {
    local stamp=$WINEPREFIX/made-by-wine
    if [ -f "$WINEPREFIX/system.reg" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$(installed_wine)" ]; then
        return 0
    fi
    rm -rf "$WINEPREFIX"
    timeout 300 env -u DISPLAY wineboot --init >/dev/null 2>&1 || return 1
    installed_wine >"$stamp"
}

# Whether this Wine runs 32-bit programs.
wine_runs_32_bit() {
    installed_wine | grep -q '^wine32:i386 '
}

# The architectures of the Windows builds to run here: x64, and x86 where this Wine runs 32-bit
# programs and the x86 build has its vst2host.exe.
wine_arches() {
    if wine_runs_32_bit && [ -f build-mingw-i686/host/vst2host.exe ]; then
        echo "x64 x86"
    else
        echo x64
    fi
}
