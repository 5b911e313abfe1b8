#pragma once

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include "conversion/asidefile.h"

#include <sys/types.h>

// For the encoder's child between fork and exec (system calls only), once it leads a process
// group of its own. Forks a small guard, outside that group, that keeps the encoder from
// outliving the program: when the program has ended, however it ended, it asks the whole group to
// finish (SIGTERM) exactly once and ends it by force (SIGKILL) when anything of it is still there
// a grace period later. It ends by itself once the group is gone. The kernel's parent-death signal
// cannot do this: it is sent again each time one of a dying program's threads hands the child on
// to the next, and FFmpeg takes a second SIGTERM as "stop writing at once", so the file would lose
// its index. With an old output set aside, the guard also finishes its replacement once the group
// has ended, when the program is gone before it could: a non-empty new file means the old one
// goes, anything else brings it back. Returns false when no guard could be made; returns only while
// program is still the parent.
bool guardEncoder(pid_t program, int graceMs, const AsideFile &aside);

#endif
