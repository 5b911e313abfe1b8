#pragma once

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/types.h>

// For the encoder's child between fork and exec (system calls only). Forks a small watcher that
// asks the encoder to finish (SIGTERM) exactly once, when the program has ended however it ended,
// and that ends by itself when the encoder does. The kernel's parent-death signal cannot do this:
// it is sent again each time one of a dying program's threads hands the child on to the next, and
// FFmpeg takes a second SIGTERM as "stop writing at once", so the file would lose its index.
// Returns false when no watcher could be made; returns only while program is still the parent.
bool watchProgramForEncoder(pid_t program);
#endif
