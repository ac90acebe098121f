#!/usr/bin/env bash
# The GUI kit and the editor under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer: among them 200 editor open/close cycles, offscreen and in X11 windows,
# while another thread automates every parameter. Then checks that the committed glyph
# table is what the generator makes from Debian's Liberation Sans Bold.
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs" --target gui_tests editor_tests editor_view_tests editor_x11_tests
export ASAN_OPTIONS=detect_leaks=1
for t in build-asan/tests/gui/gui_tests build-asan/tests/editor/editor_tests build-asan/tests/editor/editor_view_tests \
    build-asan/tests/editor/editor_x11_tests; do
    echo "-- $t"
    "$t" --gtest_brief=1
done

font=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf
if [ -f "$font" ] && /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
    generated=$(mktemp)
    trap 'rm -f "$generated"' EXIT
    /usr/bin/python3 tools/generate_font_table.py "$font" >"$generated"
    if ! cmp -s "$generated" gui/font_table.cpp; then
        echo "gui/font_table.cpp differs from what tools/generate_font_table.py makes" >&2
        exit 1
    fi
    echo "-- glyph table matches its generator"
else
    echo "-- glyph table check skipped: fonts-liberation or python3-pil missing"
fi
