#!/usr/bin/env bash
# Builds, installs and packages the way users and packagers do, outside the presets:
#  - the packager's line `cmake -S . -B DIR -DCMAKE_BUILD_TYPE=Release && cmake --build DIR`
#    with g++ and with clang++, failing on any warning;
#  - a configure with every option off (the plug-in alone), which must look for no package,
#    installed per user into a scratch home; and the message a missing package gives;
#  - `cmake --install` of the g++ build into a scratch prefix, the Debian package
#    (`dpkg-deb -c`) and the .tar.gz, each holding exactly tools/install-manifest.txt, the
#    libraries and programs executable; the uninstall target removing the install again;
#  - the package installed with `apt install ./veltrana_*.deb`, `veltrana-host info` on the
#    installed plug-in, `vst2host` beside it under its earlier name, an .mp3 and an .ogg render read back by libsndfile (sndfile-info),
#    and the package removed again (skipped when not root);
#  - the Windows tree of both MinGW builds and its .zip (skipped without MinGW-w64).
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/../.."

started=$SECONDS
say() { echo "packaging: $*"; }
fail() { echo "packaging: FAILED: $*" >&2; exit 1; }

export CMAKE_BUILD_PARALLEL_LEVEL=6
version=$(sed -n 's/^project(Veltrana VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The manifest's files for one platform, sorted.
expected() { sed -n "s/^$1 //p" tools/install-manifest.txt | sort; }
# The same with the per-user folders in place of the system ones.
per_user() { sed -e 's|^lib/vst/|.vst/|' -e 's|^lib/lv2/|.lv2/|' -e 's|^lib/vst3/|.vst3/|' -e 's|^lib/clap/|.clap/|' \
                 -e 's|^bin/|.local/bin/|' -e 's|^share/|.local/share/|' | sort; }
# Every file and link under a folder, relative to it, sorted.
files_under() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort); }
same_files() {  # what, wanted, found
    diff <(echo "$2") <(echo "$3") >&2 || fail "$1 does not hold exactly the files listed (< wanted, > found)"
}
size_of() { stat -c %s "$1"; }
took() { echo "(at $((SECONDS - started)) s)"; }

# 1. The packager's line, as given, with each compiler.
for compiler in g++ clang++; do
    command -v "$compiler" >/dev/null || fail "$compiler is not installed"
    dir=build-packager-$compiler
    log=$work/$compiler.log
    # An object that warned last time is not compiled again, so a tree not marked warning-free
    # is built afresh.
    [ -e "$dir/warning-free" ] || rm -rf "$dir"
    rm -f "$dir/warning-free"
    if ! { CXX=$compiler cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release && cmake --build "$dir"; } >"$log" 2>&1; then
        tail -40 "$log" >&2
        fail "the packager's line with $compiler"
    fi
    if grep -q 'warning:' "$log"; then
        # The lines of ours that led to each warning (g++ names them as "inlined from ... at").
        grep -o -e "$PWD/[^ :]*:[0-9]*:[0-9]*: warning:.*" -e "at $PWD/[^ ]*" "$log" | sort -u >&2
        grep 'warning:' "$log" | sort -u >&2
        fail "the packager's line with $compiler warns"
    fi
    touch "$dir/warning-free"
    say "cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Release && cmake --build $dir: no warnings with $compiler $(took)"
done
packager=build-packager-g++

# 2. Every option off: the plug-in alone, no package looked for; installed per user.
minimal=build-packager-minimal
rm -rf "$minimal"
mkdir "$work/home"
HOME=$work/home cmake -S . -B "$minimal" -DCMAKE_BUILD_TYPE=Release -DVELTRANA_EDITOR=OFF -DVELTRANA_HOST=OFF \
    -DVELTRANA_TESTS=OFF -DVELTRANA_BENCHMARKS=OFF -DVELTRANA_FUZZ=OFF -DVELTRANA_LV2=OFF -DVELTRANA_USER_INSTALL=ON \
    >"$work/minimal.log" 2>&1 || { cat "$work/minimal.log" >&2; fail "configure with every option off"; }
if grep -E '^(GTest|benchmark|nlohmann_json|PNG|X11|PkgConfig|SNDFILE)[A-Za-z_]*(_DIR|_LIB|_INCLUDE_DIR|_FOUND|_EXECUTABLE):' \
        "$minimal/CMakeCache.txt" >&2; then
    fail "a configure with every option off looked for packages"
fi
cmake --build "$minimal" >>"$work/minimal.log" 2>&1 || { tail -40 "$work/minimal.log" >&2; fail "build with every option off"; }
HOME=$work/home cmake --install "$minimal" >/dev/null
same_files "the per-user install of the plug-in alone" \
    "$(expected linux | grep -v -e '^bin/' -e '^share/man/' -e '^lib/lv2/' | per_user)" "$(files_under "$work/home")"
say "every option off: only the plug-in, no package looked for; per-user install into ~/.vst $(took)"

# A part whose package is missing names the Debian package and the option.
if cmake -S . -B "$work/missing" -DVELTRANA_HOST=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        >"$work/missing.log" 2>&1; then
    fail "configuring the tests without GoogleTest succeeded"
fi
grep -q 'VELTRANA_TESTS needs GTest' "$work/missing.log" && grep -q 'apt install libgtest-dev' "$work/missing.log" \
    || { cat "$work/missing.log" >&2; fail "no message naming libgtest-dev for missing GoogleTest"; }
say "missing GoogleTest: 'apt install libgtest-dev' or -DVELTRANA_TESTS=OFF $(took)"

# 3. The system install, the Debian package and the archive.
cmake --install "$packager" --prefix "$work/usr" >/dev/null
same_files "cmake --install into a prefix" "$(expected linux)" "$(files_under "$work/usr")"
# Libraries and programs executable (a module gets 0644 unless told otherwise), the rest not.
modes=$(cd "$work/usr" && find . -type f -printf '%m %P\n' | sort -k2)
wrong=$(echo "$modes" | awk '($2 ~ /\.so$/ || $2 ~ /^bin\//) != ($1 == 755) || ($1 != 755 && $1 != 644)')
[ -z "$wrong" ] || { echo "$wrong" >&2; fail "installed with the wrong modes (libraries and programs 0755, the rest 0644)"; }
# The earlier name and its manual page are links to the host's own, relative, so they move with the tree.
[ "$(readlink "$work/usr/bin/vst2host")" = veltrana-host ] &&
    [ "$(readlink "$work/usr/share/man/man1/vst2host.1.gz")" = veltrana-host.1.gz ] ||
    fail "bin/vst2host and its manual page are not links to veltrana-host's"
[ "$("$work/usr/bin/vst2host" --version)" = "vst2host (Veltrana) $version" ] || fail "the installed alias vst2host --version"
# The uninstall target takes every file and link away again, and our own folders (the bundles, the
# documents' folder) with them.
cmake --build "$packager" --target uninstall >/dev/null
left=$(cd "$work/usr" && find . -mindepth 1 \( -type f -o -type l -o -iname 'veltrana*' \) | sort)
[ -z "$left" ] || { echo "$left" >&2; fail "the uninstall target left this behind"; }
say "cmake --install: libraries and programs 0755; the uninstall target leaves no file and no folder of ours $(took)"
cmake --install "$packager" --prefix "$work/usr" >/dev/null
(cd "$packager" && cpack -G "DEB;TGZ" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail cpack; }
deb=$packager/veltrana_${version}_amd64.deb
tgz=$packager/veltrana-$version-linux-x86_64.tar.gz
[ -f "$deb" ] || fail "no $deb"
[ -f "$tgz" ] || fail "no $tgz"
same_files "the Debian package" "$(expected linux)" \
    "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort)"
wrong=$(dpkg-deb -c "$deb" | awk '$6 ~ /\.so$/ && $1 != "-rwxr-xr-x" {print $1, $6}')
[ -z "$wrong" ] || { echo "$wrong" >&2; fail "libraries in the Debian package not 0755"; }
same_files "the .tar.gz" "$(expected linux)" \
    "$(tar tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | sort)"
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in *libc6*libsndfile1* | *libsndfile1*libc6*) ;; *) fail "the package's dependencies miss libc6 or libsndfile1: $depends" ;; esac
# The README names every package the .deb depends on, and no other.
readme_list=$(tr '\n' ' ' <README.md | sed -n 's/.*by `dpkg-shlibdeps`: \([^;)]*\)[;)].*/\1/p' | tr -d ' ' | tr ',' '\n' | sort)
package_list=$(echo "$depends" | sed 's/([^)]*)//g' | tr -d ' ' | tr ',' '\n' | sort)
[ -n "$readme_list" ] && [ "$readme_list" = "$package_list" ] ||
    fail "README's list of what the package needs ($(echo $readme_list)) is not its Depends ($(echo $package_list))"
say "$(basename "$deb"): $(size_of "$deb") bytes, Depends: $depends $(took)"
say "$(basename "$tgz"): $(size_of "$tgz") bytes"

# 4. The package on this machine: installed, used, removed.
if [ "$(id -u)" -eq 0 ]; then
    apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"; }
    dpkg-query -W -f='${Status}' veltrana 2>/dev/null | grep -q "install ok installed" && apt_get remove veltrana >/dev/null
    apt_get install --no-install-recommends "./$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt install ./$deb"; }
    removed=false
    remove_package() { $removed || apt_get remove veltrana >/dev/null; removed=true; }
    trap 'remove_package; rm -rf "$work"' EXIT
    [ "$(/usr/bin/veltrana-host --version)" = "veltrana-host (Veltrana) $version" ] || fail "the installed veltrana-host --version"
    [ "$(/usr/bin/vst2host --version)" = "vst2host (Veltrana) $version" ] || fail "the installed vst2host --version"
    /usr/bin/veltrana-host info /usr/lib/vst/Veltrana.so >"$work/info.txt" || fail "veltrana-host info on the installed plug-in"
    grep -q 'Veltrana' "$work/info.txt" || { cat "$work/info.txt" >&2; fail "veltrana-host info does not name Veltrana"; }
    # With no PLUGIN, the installed host finds the installed plug-in, also under its earlier name.
    /usr/bin/vst2host demo --out "$work/demo" --quiet >/dev/null || fail "the installed vst2host demo"
    input=$(find "$work/demo" -name '*.wav' | sort | head -1)
    for extension in mp3:0x0023 ogg:0x0020; do
        out=$work/out.${extension%%:*}
        /usr/bin/veltrana-host render /usr/lib/vst/Veltrana.so "$input" "$out" --quiet >/dev/null || fail "render to $out"
        sndfile-info "$out" >"$work/read-back.txt" 2>&1 || { cat "$work/read-back.txt" >&2; fail "libsndfile cannot read $out"; }
        grep -q "^Format *: ${extension#*:}" "$work/read-back.txt" && grep -q '^Channels *: 2' "$work/read-back.txt" \
            || { cat "$work/read-back.txt" >&2; fail "$out read back as another format"; }
    done
    remove_package
    [ ! -e /usr/lib/vst/Veltrana.so ] && [ ! -e /usr/bin/veltrana-host ] && [ ! -L /usr/bin/vst2host ] ||
        fail "apt remove veltrana left files behind"
    say "apt install ./$(basename "$deb"): veltrana-host info lists Veltrana in /usr/lib/vst, .mp3 and .ogg renders read back; removed $(took)"
else
    say "not root: the package is not installed here"
fi

# 5. The Windows tree of both MinGW builds, and its .zip.
if command -v x86_64-w64-mingw32-g++ >/dev/null && command -v i686-w64-mingw32-g++ >/dev/null; then
    cmake --preset mingw-i686 >/dev/null
    cmake --build --preset mingw-i686 >/dev/null
    cmake --preset mingw -DVELTRANA_WINDOWS_X86_BUILD="$PWD/build-mingw-i686" >/dev/null
    cmake --build --preset mingw >/dev/null
    cmake --install build-mingw --prefix "$work/windows" >/dev/null
    cmake --install build-mingw-i686 --prefix "$work/windows" >/dev/null
    same_files "the Windows install tree" "$(expected windows)" "$(files_under "$work/windows")"
    (cd build-mingw && cpack -G ZIP >"$work/cpack-windows.log" 2>&1) || { cat "$work/cpack-windows.log" >&2; fail "cpack on Windows"; }
    zip=build-mingw/veltrana-$version-windows.zip
    same_files "the Windows .zip" "$(expected windows)" \
        "$(cmake -E tar tf "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort)"
    say "$(basename "$zip"): $(size_of "$zip") bytes $(took)"
else
    say "no MinGW-w64: the Windows tree is not checked"
fi

say "passed in $((SECONDS - started)) s"
