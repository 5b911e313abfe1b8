#!/usr/bin/env bash
# Renders the program icon from its SVG source into the PNG sizes a desktop asks for (hicolor
# layout, named by the program's id) and into a Windows .ico. Run after editing the SVG; the
# results are committed and compiled into the program.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing: apt-get install librsvg2-bin" >&2; exit 1; }

# The id and the sizes the build compiles in and installs, as configured.
build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
. "$build/identity.sh"
read -ra sizes <<<"$VANTREL_ICON_SIZES"
cd resources/icons
for n in "${sizes[@]}"; do
    mkdir -p "hicolor/${n}x${n}/apps"
    rsvg-convert -w "$n" -h "$n" vantrel-avi-converter.svg \
        -o "hicolor/${n}x${n}/apps/$VANTREL_APP_ID.png"
done

# An .ico holding the PNGs as they are (Windows reads PNG entries since Vista).
python3 - "$VANTREL_APP_ID" "${sizes[@]}" <<'PY'
import struct, sys
app_id = sys.argv[1]
sizes = [int(n) for n in sys.argv[2:]]
images = [open(f"hicolor/{n}x{n}/apps/{app_id}.png", "rb").read() for n in sizes]
offset = 6 + 16 * len(images)
header = struct.pack("<HHH", 0, 1, len(images))
entries = b""
for n, data in zip(sizes, images):
    side = 0 if n >= 256 else n
    entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open("vantrel-avi-converter.ico", "wb") as ico:
    ico.write(header + entries + b"".join(images))
PY
echo "icons rendered in $(pwd)"
