/*
 * Builds a one-frame AVI in memory, from the inside out: each piece is a finished string before
 * the one around it is made, so sizes are measured and not patched in later. The put functions
 * append little-endian numbers, chunk() and list() wrap the results, and file() joins headers,
 * data and index. Nothing is shared between calls.
 */
#include "fakeavi.h"

#include <cstdint>

namespace FakeAvi {

namespace {

constexpr int Side = 8;
constexpr int FrameBytes = Side * Side * 3; // 24-bit rows of 24 bytes need no padding

void put32(std::string &out, std::uint32_t value)
{
    // Lowest byte first whatever the host's byte order: 40000 (0x9C40) becomes 40 9C 00 00.
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

void put16(std::string &out, std::uint16_t value)
{
    out += char(value & 0xFF);
    out += char(value >> 8);
}

std::string chunk(const char *id, const std::string &data)
{
    std::string out(id, 4);
    // The size leaves out the padding byte: 3 bytes of data give a size of 3 but a chunk of 12
    // bytes.
    put32(out, std::uint32_t(data.size()));
    out += data;
    if (data.size() % 2)
        out += '\0';
    return out;
}

std::string list(const char *id, const char *type, const std::string &children)
{
    // The type counts as data, so the list's size is four more than its children's.
    return chunk(id, std::string(type, 4) + children);
}

std::string mainHeader(std::uint32_t streams)
{
    std::string avih;
    put32(avih, 40000); // µs a frame: 25 frames a second
    put32(avih, 0);
    put32(avih, 0);
    put32(avih, 0x10); // AVIF_HASINDEX
    put32(avih, 1);    // frames
    put32(avih, 0);
    put32(avih, streams);
    put32(avih, FrameBytes);
    put32(avih, Side);
    put32(avih, Side);
    avih.append(16, '\0');
    return chunk("avih", avih);
}

std::string streamHeader(const char *type, const char *handler, std::uint32_t scale,
                         std::uint32_t rate, std::uint32_t length, std::uint32_t sampleSize)
{
    std::string strh(type, 4);
    // The count is needed: the callers' handler is four null bytes, which would otherwise append
    // nothing and shift every later field.
    strh.append(handler, 4);
    put32(strh, 0); // flags
    put32(strh, 0); // priority and language
    put32(strh, 0); // initial frames
    put32(strh, scale);
    put32(strh, rate);
    put32(strh, 0); // start
    put32(strh, length);
    put32(strh, 0); // suggested buffer size
    put32(strh, 0xFFFFFFFF);
    put32(strh, sampleSize);
    strh.append(8, '\0'); // frame rectangle
    return chunk("strh", strh);
}

std::string videoStream()
{
    std::string bitmap;
    put32(bitmap, 40);
    put32(bitmap, Side);
    put32(bitmap, Side);
    put16(bitmap, 1);
    put16(bitmap, 24);
    put32(bitmap, 0); // uncompressed
    put32(bitmap, FrameBytes);
    bitmap.append(16, '\0');
    return list("LIST", "strl",
                streamHeader("vids", "\0\0\0\0", 1, 25, 1, 0) + chunk("strf", bitmap));
}

std::string soundStream()
{
    std::string wave;
    put16(wave, 1); // PCM
    put16(wave, 1);
    put32(wave, 8000);
    put32(wave, 16000);
    put16(wave, 2);
    put16(wave, 16);
    // 800 samples of 2 bytes are the 1600 bytes of silence that file() writes; change them
    // together.
    return list("LIST", "strl",
                streamHeader("auds", "\0\0\0\0", 1, 8000, 800, 2) + chunk("strf", wave));
}

} // namespace

std::string file(Kind kind)
{
    const bool video = kind != Kind::NoVideo;
    const char *frameId = video ? "00db" : "00wb";
    // A grey frame, or a tenth of a second of silence.
    const std::string frame = video ? chunk(frameId, std::string(FrameBytes, '\x80'))
                                    : chunk(frameId, std::string(1600, '\0'));
    std::string index(frameId, 4);
    put32(index, 0x10); // a key frame
    put32(index, 4);    // from the start of the movie list's data
    // Less the 8 bytes of id and size: 200 - 8 = 192 for video. This holds because both payloads
    // are even and get no padding.
    put32(index, std::uint32_t(frame.size() - 8));

    const std::string header =
        list("LIST", "hdrl", mainHeader(1) + (video ? videoStream() : soundStream()));
    std::string avi =
        list("RIFF", "AVI ", header + list("LIST", "movi", frame) + chunk("idx1", index));
    // Bytes 4 to 7 hold the RIFF size; four bytes replace four, so nothing after them moves.
    if (kind == Kind::Unfinished)
        avi.replace(4, 4, std::string(4, '\xFF'));
    return avi;
}

} // namespace FakeAvi
