// A stand-in for FFmpeg that behaves on demand. It takes FFmpeg's arguments; when the input file
// (after -i) begins with the line "#fake-encoder", the rest of that file is a script:
//
//   say TEXT         write TEXT to standard error (escapes: \n \r \0 \\)
//   out TEXT         write TEXT to standard output
//   sleep MS         pause
//   flood BYTES TEXT write TEXT repeatedly until BYTES bytes are written
//   ignore-term      ignore the polite stop request
//   count-term MS    note every polite stop request as a line in INPUT.terms (made empty at
//                    once) and end as FFmpeg does after a stop MS ms after the first; a later
//                    "sleep" ends early then
//   ask-overwrite    as the first line only: ask on standard error whether to overwrite the
//                    output, as FFmpeg does when it exists, and read the answer from standard
//                    input before anything else; anything but "y" ends with code 1
//   write-output     create the output file (the last argument): a tiny finished AVI with one
//                    frame of video, which plays
//   write-unfinished-output
//                    the same with its RIFF size never patched, as a killed FFmpeg leaves it
//   write-novideo-output
//                    a finished AVI with a stream of sound and no video frame
//   empty-output     create the output file empty
//   crash            end as a crashed process does (a segmentation fault; on Windows an access
//                    violation)
//   exit CODE        end with that exit code (the script's end means exit 0)
//
// Beside the input it always leaves: INPUT.args (the arguments, one per line), INPUT.pid (its
// process id), INPUT.runs (a line per start), INPUT.child (how it was started, "key=value" lines:
// its working folder "cwd"; on Linux its scheduling "policy", "nice" value and whether its standard
// input is at end of file, "stdin-eof"; on Windows its "priority-class", whether it has a
// "console-window", whether its standard input is a pipe, "stdin-pipe", and whether it was in a
// job object from its start, "in-job").
//
// The polite stop request is the one FFmpeg finishes its file on, and the fake answers it as
// FFmpeg does: on Linux SIGTERM, on which it says so and ends with code 255; on Windows a "q" on
// its standard input, on which it says "[q] command received. Exiting.", writes the output when its
// script has "write-output" anywhere (FFmpeg closes the file it has begun) and ends with code 0.
// Paths and arguments are UTF-8 on every platform (platform.h has what differs).

#include "fakeavi.h"
#include "platform.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string unescape(const std::string &text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        switch (text[++i]) {
        case 'n':
            result += '\n';
            break;
        case 'r':
            result += '\r';
            break;
        case '0':
            result += '\0';
            break;
        default:
            result += text[i];
            break;
        }
    }
    return result;
}

// A UTF-8 path as the file system takes it, whatever the platform's narrow encoding.
std::filesystem::path fsPath(const std::string &path)
{
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// Sleeps, but once a counted stop request has come, lingers for lingerMs and ends as FFmpeg would.
void sleepCounting(long ms, long lingerMs)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(ms);
    while (steady_clock::now() < end) {
        if (lingerMs >= 0 && FakePlatform::stopsCounted() > 0) {
            std::this_thread::sleep_for(milliseconds(lingerMs));
            FakePlatform::endAfterCountedStop();
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
}

void writeFile(const std::string &path, const std::string &content)
{
    std::ofstream(fsPath(path), std::ios::binary) << content;
}

} // namespace

int main(int argc, char **argv)
{
    FakePlatform::prepare();
    const std::vector<std::string> arguments = FakePlatform::arguments(argc, argv);
    std::string input;
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "-i")
            input = arguments[i + 1];
    const std::string output = arguments.empty() ? "" : arguments.back();
    if (input.empty()) {
        FakePlatform::writeAll(2, "fake ffmpeg: no input\n");
        return 1;
    }

    std::string args;
    for (const std::string &argument : arguments)
        args += argument + "\n";
    writeFile(input + ".args", args);
    const long long pid = FakePlatform::processId();
    writeFile(input + ".pid", std::to_string(pid) + "\n");
    std::ofstream(fsPath(input + ".runs"), std::ios::app) << pid << "\n";
    writeFile(input + ".child", FakePlatform::childFacts());

    long lingerMs = -1;
    std::ifstream script(fsPath(input));
    std::string line;
    if (!script || !std::getline(script, line) || line != "#fake-encoder") {
        FakePlatform::writeAll(2, input + ": Invalid data found when processing input\n");
        return 1;
    }
    std::vector<std::string> lines;
    bool writesOutput = false;
    while (std::getline(script, line)) {
        lines.push_back(line);
        writesOutput = writesOutput || line.rfind("write-output", 0) == 0;
    }
    // FFmpeg asks before it reads any key, and only "y" makes it go on.
    if (!lines.empty() && lines.front() == "ask-overwrite") {
        FakePlatform::writeAll(2, "File '" + output + "' already exists. Overwrite? [y/N] ");
        int answer = std::fgetc(stdin);
        const bool yes = answer == 'y' || answer == 'Y';
        while (answer != '\n' && answer != EOF)
            answer = std::fgetc(stdin);
        if (!yes) {
            FakePlatform::writeAll(2, "Not overwriting - exiting\n");
            return 1;
        }
        lines.erase(lines.begin());
    }
    FakePlatform::listenForStop(output, writesOutput);
    for (const std::string &scriptLine : lines) {
        std::istringstream words(scriptLine);
        std::string command;
        words >> command;
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (command == "say") {
            FakePlatform::writeAll(2, unescape(rest));
        } else if (command == "out") {
            FakePlatform::writeAll(1, unescape(rest));
        } else if (command == "sleep") {
            sleepCounting(std::stol(rest), lingerMs);
        } else if (command == "flood") {
            std::istringstream parts(rest);
            long long bytes = 0;
            parts >> bytes;
            std::string text;
            std::getline(parts >> std::ws, text);
            text = unescape(text);
            std::string block;
            while (block.size() < 65536)
                block += text;
            for (long long written = 0; written < bytes;
                 written += static_cast<long long>(block.size()))
                FakePlatform::writeAll(2, block);
        } else if (command == "ignore-term") {
            FakePlatform::ignoreStops();
        } else if (command == "count-term") {
            lingerMs = std::stol(rest);
            const std::string termsPath = input + ".terms";
            FakePlatform::countStops(termsPath);
            writeFile(termsPath, ""); // the sign that the counting has begun
        } else if (command == "write-output") {
            writeFile(output, FakeAvi::file(FakeAvi::Kind::Finished));
        } else if (command == "write-unfinished-output") {
            writeFile(output, FakeAvi::file(FakeAvi::Kind::Unfinished));
        } else if (command == "write-novideo-output") {
            writeFile(output, FakeAvi::file(FakeAvi::Kind::NoVideo));
        } else if (command == "empty-output") {
            writeFile(output, "");
        } else if (command == "crash") {
            FakePlatform::crash();
        } else if (command == "exit") {
            return std::stoi(rest);
        }
    }
    return 0;
}
