#!/usr/bin/env bash
# Builds everything with AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer into
# build-sanitize/ (or $BUILD_DIR) and runs every test. Fails when a test fails or when any process
# left a sanitizer report. Installs nothing, so any user may run it once bash scripts/setup.sh has
# been run (as root) on the machine. VANTREL_WERROR=ON in the environment builds with warnings as
# errors, as CI does.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${BUILD_DIR:-build-sanitize}")
reports="$build/sanitizer"

for tool in cmake ctest clang++ ffmpeg ffprobe; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing: run bash scripts/setup.sh as root first" >&2
        exit 1
    }
done
# Clang, because with GCC's runtimes an UndefinedBehaviorSanitizer report ignores log_path and
# goes to standard error, where a child's report would be lost.
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
echo 'int main() { return 0; }' | clang++ $flags -x c++ - -o /dev/null 2>/dev/null || {
    echo "clang++ cannot build with $flags (libclang-rt-dev missing?)" >&2
    exit 1
}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
    ${VANTREL_WERROR:+-DVANTREL_WERROR=$VANTREL_WERROR} >/dev/null
cmake --build "$build" --parallel "$(nproc)"

# Child processes (the fake encoder, the driven program, the guard) would lose a report in the
# pipe their parent reads, so every process writes its report to a file of its own there.
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:log_path=$reports/log"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/log"

status=0
(cd "$build" && ctest --output-on-failure --timeout 900 -j "$(nproc)") || status=$?

if [ -n "$(find "$reports" -type f)" ]; then
    find "$reports" -type f -printf '==== %p\n' -exec cat {} \;
    echo "sanitizer reports found (above)" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "tests failed under the sanitizers" >&2
    exit "$status"
fi
echo "all tests passed under AddressSanitizer and UndefinedBehaviorSanitizer, no reports"
