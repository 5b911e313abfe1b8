#include "conversion/aviprobe.h"

namespace AviProbe {

namespace {

constexpr std::uint32_t Unpatched = 0xFFFFFFFFu;
// FFmpeg starts a new RIFF every gigabyte or so; this allows files of many terabytes.
constexpr int MaxRiffs = 1 << 16;
// Chunks looked at in one list. FFmpeg interleaves, so the first video frame comes within a few
// audio chunks; a file that hides it further is not one the encoder wrote.
constexpr int MaxChunks = 1 << 14;
// One stream list for each of a file's streams; chunk names have two digits for the number.
constexpr int MaxStreams = 100;

constexpr std::uint32_t fourcc(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

constexpr std::uint32_t fourcc(const char (&name)[5])
{
    return fourcc(name[0], name[1], name[2], name[3]);
}

std::uint32_t littleEndian(const unsigned char *bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

// The caller's reads through a window of the file, so that neighbouring chunk headers cost one
// read between them.
class Window
{
public:
    Window(ReadAt read, void *source, std::uint64_t size)
        : m_read(read), m_source(source), m_size(size)
    {}

    // The count bytes at offset, wholly inside the file, or nullptr.
    const unsigned char *at(std::uint64_t offset, std::size_t count)
    {
        if (count > sizeof m_bytes || offset > m_size || count > m_size - offset)
            return nullptr;
        if (m_length == 0 || offset < m_start || offset + count > m_start + m_length) {
            const std::uint64_t left = m_size - offset;
            const std::size_t length = left < sizeof m_bytes ? std::size_t(left) : sizeof m_bytes;
            m_length = 0;
            if (!m_read(m_source, offset, m_bytes, length))
                return nullptr;
            m_start = offset;
            m_length = length;
        }
        return m_bytes + (offset - m_start);
    }

    std::uint64_t size() const { return m_size; }

private:
    ReadAt m_read;
    void *m_source;
    std::uint64_t m_size;
    std::uint64_t m_start = 0;
    std::size_t m_length = 0;
    unsigned char m_bytes[4096];
};

// One chunk inside [begin, end): its name, where its data starts, its size, and where the next
// one starts (past the even padding).
struct Chunk {
    std::uint32_t id = 0;
    std::uint32_t listType = 0; // for "RIFF" and "LIST" only
    std::uint64_t data = 0;
    std::uint64_t size = 0;
    std::uint64_t next = 0;
};

enum class Step { Chunk, End, Broken };

// Reads the chunk at offset inside a parent ending at end. A size that reaches past the parent,
// or one never patched, makes the parent broken.
Step chunkAt(Window &file, std::uint64_t offset, std::uint64_t end, Chunk &chunk)
{
    if (offset == end)
        return Step::End;
    if (offset > end || end - offset < 8)
        return Step::Broken;
    const unsigned char *header = file.at(offset, 8);
    if (!header)
        return Step::Broken;
    chunk.id = littleEndian(header);
    const std::uint32_t size = littleEndian(header + 4);
    if (size == Unpatched)
        return Step::Broken;
    chunk.data = offset + 8;
    chunk.size = size;
    if (chunk.size > end - chunk.data)
        return Step::Broken;
    chunk.next = chunk.data + chunk.size + (chunk.size & 1);
    // The padding byte of a parent's last chunk may be missing only where the parent ends.
    if (chunk.next > end)
        chunk.next = end;
    chunk.listType = 0;
    if (chunk.id == fourcc("RIFF") || chunk.id == fourcc("LIST")) {
        if (chunk.size < 4)
            return Step::Broken;
        const unsigned char *type = file.at(chunk.data, 4);
        if (!type)
            return Step::Broken;
        chunk.listType = littleEndian(type);
    }
    return Step::Chunk;
}

bool isList(const Chunk &chunk, std::uint32_t type)
{
    return chunk.id == fourcc("LIST") && chunk.listType == type;
}

// The number of the first video stream in the header list, -1 when there is none, -2 when the
// list is broken.
int videoStream(Window &file, const Chunk &hdrl)
{
    const std::uint64_t end = hdrl.data + hdrl.size;
    std::uint64_t offset = hdrl.data + 4;
    int stream = 0;
    Chunk chunk;
    for (int seen = 0; seen < MaxChunks; ++seen) {
        const Step step = chunkAt(file, offset, end, chunk);
        if (step == Step::End)
            return -1;
        if (step == Step::Broken)
            return -2;
        offset = chunk.next;
        if (!isList(chunk, fourcc("strl")))
            continue;
        if (stream >= MaxStreams)
            return -1;
        // The stream header comes first in its list.
        Chunk strh;
        if (chunkAt(file, chunk.data + 4, chunk.data + chunk.size, strh) != Step::Chunk ||
            strh.id != fourcc("strh") || strh.size < 4)
            return -2;
        const unsigned char *type = file.at(strh.data, 4);
        if (!type)
            return -2;
        if (littleEndian(type) == fourcc("vids"))
            return stream;
        ++stream;
    }
    return -2;
}

bool isVideoFrame(const Chunk &chunk, int stream)
{
    const char tens = char('0' + stream / 10);
    const char ones = char('0' + stream % 10);
    const std::uint32_t compressed = fourcc(tens, ones, 'd', 'c');
    const std::uint32_t uncompressed = fourcc(tens, ones, 'd', 'b');
    return (chunk.id == compressed || chunk.id == uncompressed) && chunk.size > 0;
}

enum class Frames { Found, None, Broken };

// Whether the movie list holds a frame of the stream, directly or in a "rec " list.
Frames findVideoFrame(Window &file, const Chunk &movi, int stream)
{
    std::uint64_t offset = movi.data + 4;
    std::uint64_t end = movi.data + movi.size;
    std::uint64_t outerNext = 0; // where the movie list goes on after a "rec " list
    bool inRecord = false;
    Chunk chunk;
    for (int seen = 0; seen < MaxChunks; ++seen) {
        const Step step = chunkAt(file, offset, end, chunk);
        if (step == Step::Broken)
            return Frames::Broken;
        if (step == Step::End) {
            if (!inRecord)
                return Frames::None;
            inRecord = false;
            offset = outerNext;
            end = movi.data + movi.size;
            continue;
        }
        if (isVideoFrame(chunk, stream))
            return Frames::Found;
        if (!inRecord && isList(chunk, fourcc("rec "))) {
            inRecord = true;
            outerNext = chunk.next;
            offset = chunk.data + 4;
            end = chunk.data + chunk.size;
            continue;
        }
        offset = chunk.next;
    }
    return Frames::None;
}

Verdict examineFirstRiff(Window &file, const Chunk &riff)
{
    const std::uint64_t end = riff.data + riff.size;
    std::uint64_t offset = riff.data + 4;
    Chunk chunk;
    int stream = -2;
    for (int seen = 0; seen < MaxChunks; ++seen) {
        if (chunkAt(file, offset, end, chunk) != Step::Chunk)
            return Verdict::Unfinished;
        offset = chunk.next;
        if (stream == -2 && isList(chunk, fourcc("hdrl"))) {
            stream = videoStream(file, chunk);
            if (stream == -2)
                return Verdict::Unfinished;
            if (stream < 0)
                return Verdict::NoVideo;
        } else if (isList(chunk, fourcc("movi"))) {
            if (stream < 0)
                return Verdict::Unfinished; // the movie before its header
            switch (findVideoFrame(file, chunk, stream)) {
            case Frames::Found:
                return Verdict::Plays;
            case Frames::None:
                return Verdict::NoVideo;
            case Frames::Broken:
                return Verdict::Unfinished;
            }
        }
    }
    return Verdict::Unfinished;
}

} // namespace

Verdict examine(ReadAt read, void *source, std::uint64_t size)
{
    if (size == 0)
        return Verdict::Empty;
    Window file(read, source, size);
    // Every RIFF closed, and together they are the whole file.
    Chunk first;
    std::uint64_t offset = 0;
    Chunk riff;
    for (int index = 0;; ++index) {
        if (index == MaxRiffs)
            return Verdict::Unfinished;
        const Step step = chunkAt(file, offset, size, riff);
        if (step == Step::End)
            break;
        if (step == Step::Broken || riff.id != fourcc("RIFF") ||
            riff.listType != (index == 0 ? fourcc("AVI ") : fourcc("AVIX")))
            return Verdict::Unfinished;
        if (index == 0)
            first = riff;
        offset = riff.next;
    }
    return examineFirstRiff(file, first);
}

} // namespace AviProbe
