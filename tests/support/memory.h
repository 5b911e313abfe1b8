#pragma once

#include <QtGlobal>

namespace TestSupport {

// This process's resident memory (VmRSS) in kB.
qint64 residentKb();
// The number of this process's open file descriptors; only differences of counts matter.
int openDescriptors();

} // namespace TestSupport
