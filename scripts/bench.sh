#!/usr/bin/env bash
# Installs what is missing (through scripts/setup.sh), builds and runs the benchmarks and prints
# their figures: the converter as a whole (a table of medians, against its aims), the progress
# watch, and the window's start-up, idle memory and threads against a bare Qt window, on X11 under
# Xvfb and on the offscreen platform. Takes about eight minutes; run it on an otherwise quiet
# machine. Extra arguments go to bench_converter (--runs N, --seconds S).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --packages-only
build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --parallel "$(nproc)" \
    --target bench_converter bench_progresswatch bench_startup vantrel-driven fakeffmpeg >/dev/null
export QT_QPA_PLATFORM=offscreen
echo "## The converter"
echo
"$build/bench/bench_converter" "$@" 2>"$build/bench/bench_converter.log" || {
    cat "$build/bench/bench_converter.log" >&2
    exit 1
}
echo
echo "(Per-run figures: $build/bench/bench_converter.log)"
echo
echo "## The progress watch"
echo
"$build/bench/bench_progresswatch"
echo
echo "## Start-up against a bare window"
echo
# A display of its own: Xvfb picks a free number and writes it once it accepts clients.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(cat "$display_file")" "$build/bench/bench_startup" \
    2>"$build/bench/bench_startup.log" || {
    cat "$build/bench/bench_startup.log" >&2
    exit 1
}
echo
echo "(Per-start figures: $build/bench/bench_startup.log)"
