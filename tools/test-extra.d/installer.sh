#!/usr/bin/env bash
# The Windows installer, Veltrana-VERSION-setup.exe, made from both MinGW builds and run under
# Wine in a prefix made fresh for this run:
#  - command lines naming no part or one folder for both VST 2 DLLs are refused, writing nothing;
#  - a silent install for all users places exactly the files of tools/install-manifest.txt's
#    Windows tree in the folders hosts search, registers itself in Add/Remove Programs and
#    adds vst2host to PATH; the installed vst2host.exe (64- and 32-bit) shows the installed
#    VST 2 DLLs and VST 3 bundle as the Linux build shows its own;
#  - its uninstaller, as Add/Remove Programs calls it, leaves the files and the registry as
#    they were before (PATH included);
#  - an install of an earlier build with a VST 2 folder, a program folder (/D=) and parts of
#    its own, then the current installer with no options: the folders and parts are kept;
#  - a per-user install (/CURRENTUSER) writes files only under the user's folder and registry
#    only under HKCU, and its uninstaller takes them away again.
# Skips, successfully, on a machine without MinGW-w64, makensis or a Wine that runs 32-bit
# programs (the installer is one).
set -euo pipefail
cd "$(dirname "$(realpath "$0")")/../.."

started=$SECONDS
say() { echo "installer: $*"; }
fail() { echo "installer: FAILED: $*" >&2; exit 1; }
took() { echo "(at $((SECONDS - started)) s)"; }

for tool in x86_64-w64-mingw32-g++ i686-w64-mingw32-g++ makensis wine; do
    command -v "$tool" >/dev/null || { say "no $tool: skipped"; exit 0; }
done
source tests/windows/wine_prefix.sh
if ! wine_runs_32_bit; then
    say "no wine32:i386 (Wine's 32-bit loader): skipped"
    exit 0
fi

# --- build ----------------------------------------------------------------------------------
version=$(sed -n 's/^project(Veltrana VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
build() { cmake --build --preset "$1" -j 6 >/dev/null || cmake --build --preset "$1" -j 1; }
cmake --preset mingw-i686 >/dev/null
build mingw-i686
cmake --preset mingw -DVELTRANA_WINDOWS_X86_BUILD="$PWD/build-mingw-i686" >/dev/null
build mingw
cmake --build build-mingw --target installer >/dev/null
setup=build-mingw/Veltrana-$version-setup.exe
[ -f "$setup" ] || fail "no $setup"
work=$(mktemp -d)
earlier=$work/Veltrana-0.9.0-setup.exe
cmake -DVERSION=0.9.0 -DOUT="$earlier" -P build-mingw/installer/make_installer.cmake >/dev/null
say "$(basename "$setup"): $(stat -c %s "$setup") bytes; an earlier build as 0.9.0 $(took)"

# --- a fresh prefix ---------------------------------------------------------------------------
export WINEPREFIX="$PWD/build-mingw/installer/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
rm -rf "$WINEPREFIX"
timeout 300 env -u DISPLAY wineboot --init >/dev/null 2>&1 || fail "wineboot could not make $WINEPREFIX"
wineserver -w
# Wine finishes the prefix's registry on the first program it runs; that is not ours.
timeout 300 env -u DISPLAY wine cmd /c exit </dev/null
wineserver -w
say "fresh Wine prefix $(took)"
for folder in "$WINEPREFIX"/drive_c/users/*; do
    [ "${folder##*/}" = Public ] || user=${folder##*/}
done
local_app=users/$user/AppData/Local

# Runs a Windows program to its end and waits for the wineserver to write the registry out.
run() { timeout 300 env -u DISPLAY wine "$@" </dev/null; local rc=$?; wineserver -w; return $rc; }
# Runs a command line as a deployment script would write it, with its own quotes, from a
# batch file (Wine, and its start, would quote each argument anew).
run_line() {
    printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$1" >"$work/line.bat"
    run cmd /c "$(towin "$work/line.bat")"
}
state() { python3 tests/windows/wine_state.py save "$WINEPREFIX" "$work/$1.json"; }
changes() { python3 tests/windows/wine_state.py diff "$work/$1.json" "$work/$2.json"; }
reg_value() { python3 tests/windows/wine_state.py value "$WINEPREFIX" "$1" "$2"; }
towin() { winepath -w "$1" 2>/dev/null; }
# A path relative to drive_c as Windows writes it.
on_c() { local p=${1//\//\\}; echo "C:\\$p"; }
same() {  # what, wanted, found
    diff <(echo "$2") <(echo "$3") >&2 || fail "$1 (< wanted, > found)"
}

# The manifest's Windows tree as the installer places it, each part in its folder:
# placed VST3 VST2 VST2_X86 PROGRAM [CLAP [CLAP_X86]]  (folders relative to drive_c; a CLAP_X86
# of "-": the 32-bit module has no place in that mode).
placed() {
    local clap32=${6:-Program Files (x86)/Common Files/CLAP}
    sed -n 's/^windows //p' tools/install-manifest.txt | sed \
        -e "s|^vst3/|$1/|" -e "s|^vst/x64/|$2/|" -e "s|^vst/x86/|$3/|" \
        -e "s|^bin/x64/|$4/|" -e "s|^bin/x86/|$4/x86/|" -e "s|^CLAP/x64/|${5:-Program Files/Common Files/CLAP}/|" \
        -e "s|^CLAP/x86/|$clap32/|" -e "\|^-/|d" \
        -e "/\//!s|^|$4/|"
    echo "$4/Uninstall.exe"
}
# Only the lines of the parts given, by their folders.
only() { grep -E "^($(IFS='|'; echo "$*"))/" || true; }
added_files() { changes "$1" "$2" | sed -n 's/^+ file //p' | sort; }

# Runs the uninstaller the way Add/Remove Programs does, silently: its QuietUninstallString.
uninstall() {
    local hive=$1 command
    command=$(reg_value "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrana" QuietUninstallString)
    [ -n "$command" ] || fail "no QuietUninstallString in $hive"
    local exe=${command#\"}; exe=${exe%%\"*}
    # shellcheck disable=SC2086
    run "$exe" ${command##*\"} || fail "the uninstaller ($command)"
}
# Nothing left: the files, folders and registry exactly as in STATE.
all_gone() {
    local left
    left=$(changes "$1" "$2")
    [ -z "$left" ] || { echo "$left" >&2; fail "$3 left this behind"; }
}

state fresh
# --- 0. command lines refused with exit code 2, writing nothing -------------------------------
for line in '/COMPONENTS=vst3,vst' '/VST2DIR=C:\Plugins /VST2DIR32=C:\Plugins' '/COMPONENTS=vst2,vst2-x86 /VST2DIR32=C:\Program Files\VSTPlugins'; do
    rc=0
    run_line "$(towin "$setup") /S $line" || rc=$?
    [ "$rc" = 2 ] || fail "setup /S $line: exit code $rc, not 2"
done
state refused
all_gone fresh refused "a refused install"
say "an unknown part and one folder for both VST 2 DLLs refused, nothing written $(took)"

# --- 1. all users, every part, silently -------------------------------------------------------
run "$setup" /S || fail "the silent install"
state installed
pf="Program Files"
wanted=$(placed "$pf/Common Files/VST3" "$pf/VSTPlugins" "$pf (x86)/VSTPlugins" "$pf/Veltrana" | sort)
same "the silent install did not place exactly the manifest's files" "$wanted" "$(added_files fresh installed)"
[ "$(reg_value "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrana" DisplayVersion)" = "$version" ] \
    || fail "Add/Remove Programs does not show version $version"
path=$(reg_value 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' PATH)
case ";$path;" in *";C:\\Program Files\\Veltrana;"*) ;; *) fail "PATH does not name vst2host's folder: $path" ;; esac
cp "$WINEPREFIX/drive_c/$pf/VSTPlugins/Veltrana.dll" "$work/setup-vst2.dll"
say "silent install: $(echo "$wanted" | wc -l) files where the manifest puts them, in Add/Remove Programs, on PATH $(took)"

# The installed host on the installed plug-ins, against the Linux build's view of its own.
host64='C:\Program Files\Veltrana\vst2host.exe'
host32='C:\Program Files\Veltrana\x86\vst2host.exe'
info_case() {  # name, Windows host, Windows plug-in, Linux plug-in
    run "$2" info "$3" --json 2>/dev/null | tr -d '\r' >"$work/info-win.json" || fail "$2 info $3"
    if [ -x build/host/vst2host ]; then
        build/host/vst2host info "$4" --json >"$work/info-linux.json"
        python3 tests/windows/compare_info.py "$work/info-linux.json" "$work/info-win.json" "installer: info $1" \
            || fail "the installed $1 differs from the Linux build"
    else
        grep -q Veltrana "$work/info-win.json" || fail "info on the installed $1 does not name Veltrana"
        say "info $1: names Veltrana (no Linux build to compare with)"
    fi
}
info_case "VST 2 x64" "$host64" 'C:\Program Files\VSTPlugins\Veltrana.dll' build/Veltrana.so
info_case "VST 2 x86" "$host32" 'C:\Program Files (x86)\VSTPlugins\Veltrana.dll' build/Veltrana.so
info_case "VST 3 x64" "$host64" 'C:\Program Files\Common Files\VST3\Veltrana.vst3' build/Veltrana.vst3
info_case "VST 3 x86" "$host32" 'C:\Program Files\Common Files\VST3\Veltrana.vst3' build/Veltrana.vst3
# PATH as a new session reads it from the registry.
[ "$(run cmd /c vst2host --version 2>/dev/null | tr -d '\r')" = "vst2host (Veltrana) $version" ] \
    || fail "vst2host is not found on PATH in a new session"
say "installed vst2host.exe (x64, x86) on the installed DLLs and bundle, and from PATH $(took)"

uninstall HKLM
state uninstalled
all_gone fresh uninstalled "the uninstaller"
say "uninstall: every file, folder and registry value back as before, PATH included $(took)"

# --- 2. an upgrade keeps the choices of the install it replaces --------------------------------
run_line "$(towin "$earlier") /S /VST2DIR=\"C:\\Studio\\VST2 x64\" /COMPONENTS=vst3,vst2,host /D=C:\\Tools\\Veltrana" \
    || fail "the earlier build's install"
state earlier
wanted=$(placed "$pf/Common Files/VST3" "Studio/VST2 x64" - "Tools/Veltrana" | only "$pf/Common Files/VST3" "Studio" "Tools" | sort)
same "the earlier build's install with its options" "$wanted" "$(added_files fresh earlier)"
run "$setup" /S || fail "the upgrade"
state upgraded
same "the upgrade" "$wanted" "$(added_files fresh upgraded)"
[ "$(reg_value "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrana" DisplayVersion)" = "$version" ] \
    || fail "Add/Remove Programs does not show the upgrade's version"
[ "$(reg_value 'HKLM\Software\Veltrana' Components)" = vst3,vst2,host ] || fail "the upgrade changed the parts chosen"
# (Each installer's DLLs carry the time they were stripped, so the two builds' differ.)
cmp -s "$WINEPREFIX/drive_c/Studio/VST2 x64/Veltrana.dll" "$work/setup-vst2.dll" \
    || fail "the upgrade did not put its own DLL into the folder chosen before"
# Choosing again on the command line wins over the earlier choice.
run "$setup" /S '/VST2DIR=C:\Studio\VST2' || fail "the upgrade into another VST 2 folder"
state moved
same "the upgrade into another VST 2 folder" "${wanted//Studio\/VST2 x64\//Studio/VST2/}" "$(added_files fresh moved)"
# As a script would call it: the uninstaller alone, which finds its install's record itself.
run 'C:\Tools\Veltrana\Uninstall.exe' /S || fail "Uninstall.exe /S"
state uninstalled
all_gone fresh uninstalled "the upgraded install's uninstaller"
say "upgrade from 0.9.0: VST 2 folder, program folder and parts kept, a new VST 2 folder taken, uninstalled whole $(took)"

# --- 3. just for this user --------------------------------------------------------------------
run "$setup" /S /CURRENTUSER || fail "the per-user install"
state per-user
outside=$(changes fresh per-user | grep -v -e "^+ \(file\|dir\) users/$user/" -e '^+ key hkcu\\' -e '^[+~] value hkcu\\' || true)
[ -z "$outside" ] || { echo "$outside" >&2; fail "the per-user install wrote outside the user's folders and HKCU"; }
programs=$local_app/Programs
wanted=$(placed "$programs/Common/VST3" "$programs/VSTPlugins" "$programs/VSTPlugins (x86)" "$programs/Veltrana" \
    "$programs/Common/CLAP" - | sort)
same "the per-user install" "$wanted" "$(added_files fresh per-user)"
path=$(reg_value 'HKCU\Environment' PATH)
[ "$path" = "$(on_c "$programs/Veltrana")" ] || fail "the user's PATH: $path"
run "$(on_c "$programs/Veltrana/vst2host.exe")" info "$(on_c "$programs/Common/VST3/Veltrana.vst3")" >/dev/null 2>&1 \
    || fail "info on the per-user VST 3 bundle"
uninstall HKCU
state uninstalled
all_gone fresh uninstalled "the per-user uninstaller"
say "per-user install: files only under users/$user, registry only under HKCU, uninstalled whole $(took)"

say "passed in $((SECONDS - started)) s"
