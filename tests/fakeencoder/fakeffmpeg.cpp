// A stand-in for FFmpeg that behaves on demand. It takes FFmpeg's arguments; when the input file
// (after -i) begins with the line "#fake-encoder", the rest of that file is a script:
//
//   say TEXT         write TEXT to standard error (escapes: \n \r \0 \\)
//   out TEXT         write TEXT to standard output
//   sleep MS         pause
//   flood BYTES TEXT write TEXT repeatedly until BYTES bytes are written
//   ignore-term      ignore the polite stop request (SIGTERM)
//   count-term MS    note every SIGTERM as a line in INPUT.terms (made empty at once) and end
//                    with code 255 MS ms after the first; a later "sleep" ends early then
//   write-output     create the output file (the last argument)
//   empty-output     create the output file empty
//   crash            die of a segmentation fault
//   exit CODE        end with that exit code (the script's end means exit 0)
//
// Beside the input it always leaves: INPUT.args (the arguments, one per line), INPUT.pid (its
// process id), INPUT.runs (a line per start), INPUT.child (its scheduling policy, nice value,
// working folder and whether its standard input is at end of file). On SIGTERM it says so and ends
// with code 255, as FFmpeg does.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

void writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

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

char termsPath[4096];
volatile sig_atomic_t termsSeen = 0;

void countTerm(int)
{
    const int fd = ::open(termsPath, O_WRONLY | O_APPEND);
    if (fd >= 0) {
        static const char line[] = "term\n";
        (void)::write(fd, line, sizeof line - 1);
        ::close(fd);
    }
    termsSeen = termsSeen + 1;
}

// Sleeps, but once a counted SIGTERM has come, lingers for lingerMs and ends as FFmpeg would.
void sleepCounting(long ms, long lingerMs)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(ms);
    while (steady_clock::now() < end) {
        if (lingerMs >= 0 && termsSeen > 0) {
            std::this_thread::sleep_for(milliseconds(lingerMs));
            ::_exit(255);
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
}

void onTerm(int)
{
    static const char text[] = "Exiting normally, received signal 15.\n";
    (void)::write(2, text, sizeof text - 1);
    ::_exit(255);
}

void writeFile(const std::string &path, const std::string &content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string childFacts()
{
    char cwd[4096] = {};
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    char byte;
    const bool stdinAtEnd = ::read(0, &byte, 1) == 0;
    std::ostringstream facts;
    facts << "policy=" << ::sched_getscheduler(0) << "\nnice=" << nice << "\ncwd=" << cwd
          << "\nstdin-eof=" << (stdinAtEnd ? 1 : 0) << "\n";
    return facts.str();
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGTERM, onTerm);
    std::string input;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-i") == 0)
            input = argv[i + 1];
    const std::string output = argc > 1 ? argv[argc - 1] : "";
    if (input.empty()) {
        writeAll(2, "fake ffmpeg: no input\n");
        return 1;
    }

    std::string args;
    for (int i = 1; i < argc; ++i)
        args += std::string(argv[i]) + "\n";
    writeFile(input + ".args", args);
    writeFile(input + ".pid", std::to_string(::getpid()) + "\n");
    std::ofstream(input + ".runs", std::ios::app) << ::getpid() << "\n";
    writeFile(input + ".child", childFacts());

    long lingerMs = -1;
    std::ifstream script(input);
    std::string line;
    if (!script || !std::getline(script, line) || line != "#fake-encoder") {
        writeAll(2, input + ": Invalid data found when processing input\n");
        return 1;
    }
    while (std::getline(script, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::string rest;
        std::getline(words >> std::ws, rest);
        if (command == "say") {
            writeAll(2, unescape(rest));
        } else if (command == "out") {
            writeAll(1, unescape(rest));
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
                writeAll(2, block);
        } else if (command == "ignore-term") {
            std::signal(SIGTERM, SIG_IGN);
        } else if (command == "count-term") {
            lingerMs = std::stol(rest);
            std::snprintf(termsPath, sizeof termsPath, "%s.terms", input.c_str());
            std::signal(SIGTERM, countTerm);
            writeFile(termsPath, ""); // the sign that the counting has begun
        } else if (command == "write-output") {
            writeFile(output, "fake avi\n");
        } else if (command == "empty-output") {
            writeFile(output, "");
        } else if (command == "crash") {
            std::signal(SIGSEGV, SIG_DFL);
            std::raise(SIGSEGV);
        } else if (command == "exit") {
            return std::stoi(rest);
        }
    }
    return 0;
}
