/*
 * Occupies descriptors with /dev/null so that giveBack can free them.
 */
#include "ui/sparedescriptors.h"

#include <fcntl.h>
#include <unistd.h>

SpareDescriptors::SpareDescriptors()
{
    m_held.fill(-1);
    retake();
}

SpareDescriptors::~SpareDescriptors()
{
    giveBack();
}

void SpareDescriptors::giveBack()
{
    for (int &fd : m_held) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SpareDescriptors::retake()
{
    // A failed open leaves -1, so a later call tries that slot again.
    for (int &fd : m_held)
        if (fd < 0)
            fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}
