#include "support/heldfile.h"

namespace TestSupport {

// An open file keeps nobody out here: there is nothing to hold.
struct HeldFile::Hold {
};

HeldFile::HeldFile(const QString &, int) {}

HeldFile::~HeldFile() = default;

bool HeldFile::isHeld() const
{
    return false;
}

QString HeldFile::systemReason()
{
    return {};
}

} // namespace TestSupport
