#pragma once

#include "conversion/asidefiles.h"
#include "conversion/windows/uniquehandle.h"

// What the output's files are on Windows: handles held open for the job.
struct AsideFiles::Folder::Platform {
    UniqueHandle handle;
    // The path it was opened by, with "/" at its end.
    QString openedAs;
};

struct AsideFiles::NewFile::Platform {
    UniqueHandle handle;
};
