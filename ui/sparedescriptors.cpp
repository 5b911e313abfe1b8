/*
 * Parks open /dev/null descriptors in slots, -1 marking an empty one, and closes them on demand.
 */
#include "ui/sparedescriptors.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

SpareDescriptors::SpareDescriptors()
{
    // retake() fills only negative slots.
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
#ifdef Q_OS_UNIX
        if (fd >= 0)
            ::close(fd);
#endif
        // Otherwise a second call could close a number since reused elsewhere.
        fd = -1;
    }
}

void SpareDescriptors::retake()
{
#ifdef Q_OS_UNIX
    for (int &fd : m_held)
        if (fd < 0)
            fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
#endif
}
