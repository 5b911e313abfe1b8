#pragma once

#include <QtGlobal>

#include <array>

// A few descriptors held in reserve from start-up. A job can fail because the system has no
// descriptor left for it; the report of that failure must still reach the user, and showing a
// box takes descriptors of its own (the display connection's shared memory among them), so they
// are given back before such a report and taken again afterwards.
class SpareDescriptors final
{
    Q_DISABLE_COPY_MOVE(SpareDescriptors)

public:
    SpareDescriptors();
    ~SpareDescriptors();

    void giveBack();
    // Takes again what it can; the rest is tried at the next call.
    void retake();

private:
    std::array<int, 8> m_held;
};
