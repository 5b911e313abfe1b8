#!/usr/bin/env bash
# Sets everything up, builds the program (not the tests: scripts/test.sh builds those), and starts
# the converter.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --program-only
exec ./build/vantrel-avi-converter
