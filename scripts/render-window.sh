#!/usr/bin/env bash
# Renders the main window offscreen in each interface language, idle and during
# a recording with a transcript, to PNG files in a folder (build/render by
# default), and copies the English recording to docs/screenshot.png for the
# README. Run it again whenever the window changes.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build/render}
"$root/scripts/ensure-packages.sh"
# The test build: the renderer runs over the test fakes.
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SANITIZE=ON >/dev/null
cmake --build "$build" --target orvane-render-window
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$build/tests/orvane-render-window" "$out"
cp "$out/window-recording-en.png" "$root/docs/screenshot.png"
ls "$out"
