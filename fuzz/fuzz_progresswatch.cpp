// Feeds random piece sequences to the progress watch and to the plain model that keeps all text;
// both must make the same writes, report the same phases and hold the same values throughout.

#include "conversion/progresswatch.h"
#include "support/recordingdisplay.h"
#include "support/referencewatch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void agree(bool same, const char *what)
{
    if (same)
        return;
    std::fprintf(stderr, "the watch and the plain model disagree on %s\n", what);
    std::abort();
}

} // namespace

// The input is a series of commands, each led by one byte: 0xFF resets both watches, 0xF0 to
// 0xFE hands over the previous piece again, and any other value n is followed by a piece of
// n & 0x7F bytes, read as Latin-1 so that every character code up to 0xFF occurs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RecordingDisplay display;
    RecordingDisplay referenceDisplay;
    ProgressWatch watch(display);
    ReferenceWatch reference(referenceDisplay);
    watch.startReading();
    reference.startReading();

    QString piece;
    size_t at = 0;
    while (at < size) {
        const uint8_t command = data[at++];
        if (command == 0xFF) {
            watch.startReading();
            reference.startReading();
            continue;
        }
        if (command < 0xF0) {
            const size_t length = std::min<size_t>(command & 0x7F, size - at);
            piece = QString::fromLatin1(reinterpret_cast<const char *>(data + at),
                                        static_cast<qsizetype>(length));
            at += length;
        }
        agree(watch.phase() == reference.phase(), "the phase");
        watch.read(piece);
        reference.read(piece);
        agree(display.takeWrites() == referenceDisplay.takeWrites(), "the writes");
        agree(watch.durationKnown() == reference.durationKnown(), "whether the duration is known");
        agree(watch.totalSec() == reference.totalSec(), "the duration");
        agree(watch.totalText() == reference.totalText(), "the duration's text");
        agree(watch.curSec() == reference.curSec(), "the position");
        agree(watch.curText() == reference.curText(), "the position's text");
    }
    return 0;
}
