#!/usr/bin/env bash
# Sets everything up, builds, and starts the converter.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec ./build/vantrel-avi-converter
