#include "conversion/linux/processgroup.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Calls visit(id, name) for each entry of the open folder whose name is a number (a process in
// /proc, a thread in a task folder) until visit returns false. Reads the folder from its start.
template <typename Visit> void forEachNumberedEntry(int folder, Visit visit)
{
    if (folder < 0 || ::lseek(folder, 0, SEEK_SET) != 0)
        return;
    alignas(dirent64) char buffer[4096];
    ssize_t count;
    while ((count = ::getdents64(folder, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < count;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            at += entry->d_reclen;
            pid_t id = 0;
            const char *digit = entry->d_name;
            for (; *digit >= '0' && *digit <= '9'; ++digit)
                id = id * 10 + (*digit - '0');
            if (*digit == '\0' && id > 0 && !visit(id, entry->d_name))
                return;
        }
    }
}

// Opens "<pid><tail>" below the open folder.
int openBelow(int folder, const char *pid, const char *tail, int flags)
{
    char path[48] = {};
    size_t at = 0;
    for (; pid[at] != '\0' && at < 20; ++at)
        path[at] = pid[at];
    for (size_t i = 0; tail[i] != '\0' && at < sizeof path - 1; ++i, ++at)
        path[at] = tail[i];
    return ::openat(folder, path, flags | O_CLOEXEC);
}

// The state and process group of a process from /proc/PID/stat, proc being the open /proc.
bool readStat(int proc, const char *pid, char &state, long &group)
{
    const int fd = openBelow(proc, pid, "/stat", O_RDONLY);
    if (fd < 0)
        return false;
    char text[512];
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (length <= 0)
        return false;
    // "PID (NAME) STATE PPID PGRP ...": the name may hold blanks and brackets, so the last ")".
    ssize_t close = length - 1;
    while (close >= 0 && text[close] != ')')
        --close;
    ssize_t p = close + 2;
    if (close < 0 || p >= length)
        return false;
    state = text[p];
    for (int blanks = 0; p < length && blanks < 2; ++p)
        if (text[p] == ' ')
            ++blanks;
    long value = 0;
    for (; p < length && text[p] >= '0' && text[p] <= '9'; ++p)
        value = value * 10 + (text[p] - '0');
    group = value;
    return true;
}

// Calls visit(proc, name) for each living member of the group until visit returns false. False
// when /proc cannot be read.
template <typename Visit> bool forEachLivingMember(pid_t group, Visit visit)
{
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return false;
    forEachNumberedEntry(proc, [&](pid_t, const char *name) {
        char state = 0;
        long memberOf = 0;
        if (!readStat(proc, name, state, memberOf) || memberOf != group || state == 'Z' ||
            state == 'X')
            return true;
        return visit(proc, name);
    });
    ::close(proc);
    return true;
}

} // namespace

bool groupHasLivingMember(pid_t group)
{
    // Nothing at all, the common case, is told without a look through /proc. A member we may not
    // signal still counts.
    if (::kill(-group, 0) != 0 && errno != EPERM)
        return false;
    bool living = false;
    const bool looked = forEachLivingMember(group, [&](int, const char *) {
        living = true;
        return false;
    });
    return living || !looked;
}

void raiseGroupToNormalScheduling(pid_t group)
{
    forEachLivingMember(group, [](int proc, const char *pid) {
        const int tasks = openBelow(proc, pid, "/task", O_RDONLY | O_DIRECTORY);
        if (tasks >= 0) {
            raiseThreadsToNormalScheduling(tasks);
            ::close(tasks);
        }
        return true;
    });
}

void raiseThreadsToNormalScheduling(int taskFolder)
{
    const sched_param normal{};
    forEachNumberedEntry(taskFolder, [&](pid_t thread, const char *) {
        ::sched_setscheduler(thread, SCHED_OTHER, &normal);
        // FFmpeg 7 finishes the frames under way before it closes the file, a good part of its
        // time to end; at nice 19 that work waits behind everything else the machine does.
        ::setpriority(PRIO_PROCESS, id_t(thread), 0);
        return true;
    });
}
