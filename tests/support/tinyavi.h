#pragma once

// The smallest AVI files that FFmpeg's muxer could have written: one video stream of one frame
// (and one sound chunk), its header and index, in the layouts a finished, a killed and a
// frameless conversion leave. Plain C++, for the fake encoder and the tests alike.

#include <cstdint>
#include <string>

namespace TinyAvi {

enum class Kind {
    Plays,        // finished, with a video frame
    Unfinished,   // the RIFF size still the muxer's placeholder, as a killed encoder leaves it
    WithoutVideo, // finished, with sound chunks only
};

namespace detail {
inline void put32(std::string &out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}
inline void put16(std::string &out, std::uint16_t value)
{
    out += char(value & 0xFF);
    out += char(value >> 8);
}
inline void patch32(std::string &out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}
// Opens a chunk or list and returns where its size goes.
inline std::size_t open(std::string &out, const char *id, const char *listType = nullptr)
{
    out.append(id, 4);
    const std::size_t size = out.size();
    put32(out, 0xFFFFFFFFu);
    if (listType)
        out.append(listType, 4);
    return size;
}
inline void close(std::string &out, std::size_t size)
{
    if ((out.size() - size) % 2)
        out += '\0';
    patch32(out, size, std::uint32_t(out.size() - size - 4));
}
inline void chunk(std::string &out, const char *id, const std::string &data)
{
    const std::size_t size = open(out, id);
    out += data;
    close(out, size);
}
inline std::string streamHeader(const char *type, const char *handler)
{
    std::string h(type, 4);
    h.append(handler, 4);
    put32(h, 0);  // flags
    put32(h, 0);  // priority, language
    put32(h, 0);  // initial frames
    put32(h, 1);  // scale
    put32(h, 25); // rate
    put32(h, 0);  // start
    put32(h, 1);  // length
    put32(h, 0);  // suggested buffer size
    put32(h, 0xFFFFFFFFu);
    put32(h, 0); // sample size
    put32(h, 0); // frame: left, top
    put32(h, 0); // frame: right, bottom
    return h;
}
} // namespace detail

inline std::string file(Kind kind)
{
    using namespace detail;
    std::string out;
    const std::size_t riff = open(out, "RIFF", "AVI ");
    const std::size_t hdrl = open(out, "LIST", "hdrl");
    std::string avih;
    put32(avih, 40000); // microseconds per frame
    for (int i = 0; i < 3; ++i)
        put32(avih, 0);
    put32(avih, 0x10); // has an index
    put32(avih, 1);    // frames
    put32(avih, 0);
    put32(avih, kind == Kind::WithoutVideo ? 1 : 2); // streams
    put32(avih, 0);
    put32(avih, 16);
    put32(avih, 16);
    for (int i = 0; i < 4; ++i)
        put32(avih, 0);
    chunk(out, "avih", avih);
    if (kind != Kind::WithoutVideo) {
        const std::size_t strl = open(out, "LIST", "strl");
        chunk(out, "strh", streamHeader("vids", "FMP4"));
        std::string bitmap;
        put32(bitmap, 40);
        put32(bitmap, 16);
        put32(bitmap, 16);
        put16(bitmap, 1);
        put16(bitmap, 24);
        bitmap.append("XVID", 4);
        put32(bitmap, 16 * 16 * 3);
        for (int i = 0; i < 4; ++i)
            put32(bitmap, 0);
        chunk(out, "strf", bitmap);
        close(out, strl);
    }
    const std::size_t audio = open(out, "LIST", "strl");
    chunk(out, "strh", streamHeader("auds", "\0\0\0\0"));
    std::string wave;
    put16(wave, 0x55); // MP3
    put16(wave, 1);
    put32(wave, 44100);
    put32(wave, 16000);
    put16(wave, 1);
    put16(wave, 0);
    chunk(out, "strf", wave);
    close(out, audio);
    close(out, hdrl);

    const char *sound = kind == Kind::WithoutVideo ? "00wb" : "01wb";
    const std::size_t movi = open(out, "LIST", "movi");
    const std::size_t moviStart = movi + 4;
    std::string index;
    auto frame = [&](const char *id, const std::string &data, std::uint32_t flags) {
        const std::size_t at = out.size();
        chunk(out, id, data);
        index.append(id, 4);
        put32(index, flags);
        put32(index, std::uint32_t(at - moviStart));
        put32(index, std::uint32_t(data.size()));
    };
    if (kind != Kind::WithoutVideo)
        frame("00dc", std::string(64, '\x5A'), 0x10);
    frame(sound, std::string(32, '\x33'), 0x10);
    close(out, movi);
    chunk(out, "idx1", index);
    close(out, riff);
    if (kind == Kind::Unfinished)
        patch32(out, riff, 0xFFFFFFFFu);
    return out;
}

} // namespace TinyAvi
