#!/usr/bin/env bash
# Renders the main window into docs/window.png (as it opens) and docs/window-converting.png (in
# the middle of a job), at 96 dpi on the offscreen platform, from the program's own code.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build >/dev/null
cmake --build build --target renderwindow
mkdir -p docs
QT_QPA_PLATFORM=offscreen QT_FONT_DPI=96 ./build/tests/fake/renderwindow docs
echo "rendered docs/window.png and docs/window-converting.png"
