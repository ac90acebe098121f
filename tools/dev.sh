#!/usr/bin/env bash
# One entry point for setting up, building, testing and running the demo.
#   tools/dev.sh demo    install what is missing, build, render the bundled demo
#   tools/dev.sh test    install what is missing, build, run every test
#   tools/dev.sh build   build only (packages assumed present)
set -euo pipefail
cd "$(dirname "$0")/.."

install_packages() {
    local wanted missing=()
    wanted=$(grep -v -E '^\s*(#|$)' tools/packages.txt)
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo="" arch
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        # Packages of another architecture (wine32:i386, Wine's 32-bit loader) need it added
        # to dpkg before the package lists are fetched.
        for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\(.*\)$/\1/p' | sort -u); do
            if [ "$arch" != "$(dpkg --print-architecture)" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
                $sudo dpkg --add-architecture "$arch"
            fi
        done
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

build() {
    cmake --preset default >/dev/null
    cmake --build --preset default -j "$(nproc)"
}

run_tests() {
    local extra=tools/test-extra.d
    ctest --preset default -j "$(nproc)" --timeout 600
    if [ -d "$extra" ]; then
        for step in "$extra"/*.sh; do
            [ -e "$step" ] || continue
            echo "== $step"
            bash "$step"
        done
    fi
}

case "${1:-}" in
    demo) install_packages; build; ./build/host/vst2host demo build/Veltrana.so --out demo-out ;;
    test) install_packages; build; run_tests ;;
    build) build ;;
    *) echo "usage: tools/dev.sh demo|test|build" >&2; exit 64 ;;
esac
