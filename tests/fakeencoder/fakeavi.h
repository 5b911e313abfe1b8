#pragma once

#include <string>

// The tiny AVI files the fake encoder leaves, written chunk by chunk as FFmpeg's muxer does.
namespace FakeAvi {

enum class Kind {
    Finished,   // one stream of 8×8 uncompressed video and its one frame, closed and indexed
    Unfinished, // the same with the RIFF size never patched, as a killed FFmpeg leaves it
    NoVideo,    // finished, but one stream of sound and its samples only
};

std::string file(Kind kind);

} // namespace FakeAvi
