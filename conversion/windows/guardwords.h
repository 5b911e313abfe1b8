#pragma once

#include <cstdint>

// What the words on the pipe from the program to its guard on Windows carry after them (the words
// themselves are GuardProtocol's). Shared by the program and the guard's own executable; no Qt
// here.
namespace GuardWords {

// After Aside: the file's identity and the lengths, in UTF-16 units, of the two paths that follow
// it (the output path, then the hidden one), each whole with its "\\?\" prefix.
struct AsideHeader {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint32_t outputLength = 0;
    std::uint32_t asideLength = 0;
};

// After NewFile: the identity of the file the program made at the output path for the encoder.
struct NewFileHeader {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
};

// After Encoder: handles already duplicated into the guard's process.
struct EncoderHandles {
    std::uint64_t job = 0;
    std::uint64_t input = 0;
};

// What the guard keeps of one path: long paths are allowed, up to what Win32 itself takes.
constexpr std::uint32_t MaxPath = 32767;

// The guard's file name, beside the program.
constexpr wchar_t FileName[] = L"vantrel-encoder-guard.exe";

} // namespace GuardWords
