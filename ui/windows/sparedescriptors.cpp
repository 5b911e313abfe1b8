#include "ui/sparedescriptors.h"

// Windows gives out handles without a limit that a process meets before the system's own: nothing
// is held in reserve.

SpareDescriptors::SpareDescriptors()
{
    m_held.fill(-1);
}

SpareDescriptors::~SpareDescriptors() = default;

void SpareDescriptors::giveBack() {}

void SpareDescriptors::retake() {}
