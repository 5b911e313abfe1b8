#pragma once

#include "conversion/asidefiles.h"

#include <cerrno>
#include <cstdint>
#include <unistd.h>

// What the output's files are on Linux: descriptors, which the guard is handed as well.
struct AsideFiles::Folder::Platform {
    int fd = -1;
    // The path it was opened by, with a separator at its end.
    QString openedAs;
};

struct AsideFiles::NewFile::Platform {
    int fd = -1;
    // A file made without a name: the folder (the job's own descriptor, held longer than the file)
    // and the name place() gives it; -1 once it has one.
    int unnamedIn = -1;
    QByteArray name;
};

// AviProbe's reader over a descriptor (source points at it). System calls only: the guard reads
// with it too.
inline bool readAtDescriptor(void *source, std::uint64_t offset, void *buffer, std::size_t count)
{
    const int fd = *static_cast<const int *>(source);
    char *at = static_cast<char *>(buffer);
    while (count > 0) {
        const ssize_t got = ::pread(fd, at, count, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        offset += std::uint64_t(got);
        count -= std::size_t(got);
    }
    return true;
}
