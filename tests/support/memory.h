#pragma once

#include <QtGlobal>

namespace TestSupport {

// This process's resident memory (VmRSS; on Windows its working set) in kB.
qint64 residentKb();
// The number of this process's open file descriptors (on Windows its handles); only differences
// of counts matter.
int openDescriptors();

} // namespace TestSupport
