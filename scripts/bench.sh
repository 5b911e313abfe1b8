#!/usr/bin/env bash
# Builds and runs the benchmarks and prints their figures: the converter as a whole (a table of
# medians, against its aims) and the progress watch. Takes about five minutes; run it on an
# otherwise quiet machine. Extra arguments go to bench_converter (--runs N, --seconds S).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" --parallel "$(nproc)" \
    --target bench_converter bench_progresswatch vantrel-driven fakeffmpeg >/dev/null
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
