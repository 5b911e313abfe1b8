#!/usr/bin/env bash
# Sets everything up, builds everything (the program, its tests and benchmarks), and runs every
# test (no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cd build
ctest --output-on-failure --timeout 600 -j "$(nproc)"
