#pragma once

#include <cstddef>
#include <cstdint>

// Whether a file the encoder left is a finished AVI with a video frame in it. Plain C++ without
// heap, exceptions or locks: it also runs in a guard process forked from a threaded program and in
// a static program without Qt.
namespace AviProbe {

// Reads exactly count bytes at offset into buffer; false when it cannot.
using ReadAt = bool (*)(void *source, std::uint64_t offset, void *buffer, std::size_t count);

enum class Verdict { Empty, Unfinished, NoVideo, Plays };

// What the file of size bytes that read gives is: empty; not an AVI the encoder finished;
// finished but without a single video frame; or a finished AVI with at least one video frame.
//
// FFmpeg writes each RIFF and LIST size as 0xFFFFFFFF when it opens the chunk and patches it when
// it closes it; its trailer closes the last RIFF. A finished file is therefore RIFF chunks ("AVI "
// first, then "AVIX") whose sizes tile it exactly. The file is read in a few small pieces, never
// whole, and no size it holds can lead a read outside it or a loop on for long.
Verdict examine(ReadAt read, void *source, std::uint64_t size);

} // namespace AviProbe
