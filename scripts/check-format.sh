#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what clang-format makes of it under .clang-format,
# and names each place; "clang-format -i FILE" mends it. CI runs this on Debian 12, so its
# clang-format decides: another release may format a few constructs differently.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || {
    echo "clang-format is missing: run bash scripts/setup.sh first" >&2
    exit 1
}
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || {
    echo "check-format.sh reads the tracked files from git: run it in a checkout" >&2
    exit 1
}
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror || {
    echo "not formatted as .clang-format says (above): clang-format -i those files" >&2
    exit 1
}
echo "every tracked C++ source is formatted"
