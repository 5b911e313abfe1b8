/*
 * Gives the fake encoder its start, output, stop and crash through plain POSIX calls. prepare()
 * sets a SIGTERM handler that ends the process; ignoreStops() or countStops() replaces it later,
 * and whichever was set last decides what a stop does. The counting handler and the rest share
 * only termsPath and termsSeen.
 */
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

char termsPath[4096];
volatile sig_atomic_t termsSeen = 0;

// Runs as a signal handler, so it keeps to open, write and close, which are async-signal-safe.
// Without O_CREAT, a stop that comes before the caller has made the file is counted but leaves no
// line.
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

void onTerm(int)
{
    static const char text[] = "Exiting normally, received signal 15.\n";
    (void)::write(2, text, sizeof text - 1);
    ::_exit(255);
}

} // namespace

namespace FakePlatform {

void prepare()
{
    std::signal(SIGTERM, onTerm);
}

std::vector<std::string> arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

void listenForStop(const std::string &, bool)
{
    // The signal handler is in place since prepare().
}

void writeAll(int stream, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(stream, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

long long processId()
{
    return ::getpid();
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

void ignoreStops()
{
    std::signal(SIGTERM, SIG_IGN);
}

void countStops(const std::string &path)
{
    // The path must be complete before the handler that reads it is in place.
    std::snprintf(termsPath, sizeof termsPath, "%s", path.c_str());
    std::signal(SIGTERM, countTerm);
}

int stopsCounted()
{
    return termsSeen;
}

void endAfterCountedStop()
{
    ::_exit(255);
}

void crash()
{
    // With the default action back, the raised signal itself ends the process, so the parent sees
    // a death by signal, not an exit code.
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    ::_exit(139);
}

} // namespace FakePlatform
