#pragma once

#include <string>
#include <vector>

// What the fake encoder does in each platform's own way: how its arguments arrive, how it writes,
// what it notes of its start, how FFmpeg is asked to stop there and how it crashes. The script and
// the notes are the same everywhere (fakeffmpeg.cpp).
//
// The polite stop request is what FFmpeg finishes its file on: SIGTERM on Linux; on Windows a "q"
// on its standard input, which FFmpeg reads there even from a pipe.
namespace FakePlatform {

// First thing in main(): the standard streams and the polite stop as FFmpeg answers it (it says so
// and ends with its exit code for a stop).
void prepare();
// The arguments after the program's name, in UTF-8.
std::vector<std::string> arguments(int argc, char **argv);
// From the script's start on: a stop asked for now finishes the output file at outputPath when the
// script writes one, as FFmpeg closes the file it has begun.
void listenForStop(const std::string &outputPath, bool scriptWritesOutput);

// Writes all of text to standard output (1) or standard error (2).
void writeAll(int stream, const std::string &text);
long long processId();
// "key=value" lines about how the fake was started: priority, working folder, standard input.
std::string childFacts();

// What a polite stop request does from now on.
void ignoreStops();
// Each request is noted as a "term" line in termsPath and counted; the caller makes the file
// empty once this returns, the sign that the counting has begun.
void countStops(const std::string &termsPath);
int stopsCounted();
// How the fake ends a while after a counted request: as FFmpeg does after finishing its file.
[[noreturn]] void endAfterCountedStop();

// Ends as a crashed process does.
[[noreturn]] void crash();

} // namespace FakePlatform
