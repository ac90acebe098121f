#!/usr/bin/env bash
# Refreshes docs/editor.png and docs/editor-2x.png, the README's pictures of the editor in its
# start state at 1x and at 2x, from the built plug-in through vst2host snapshot on a virtual X
# server. Run after changing the artwork or the editor's layout: bash tools/update_editor_snapshot.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/dev.sh build
xvfb-run -a ./build/host/vst2host snapshot build/Veltrana.so docs/editor.png
xvfb-run -a ./build/host/vst2host snapshot build/Veltrana.so docs/editor-2x.png --scale 2
