#pragma once

#include <QString>

#include <memory>

namespace TestSupport {

// Holds a file open as a player does, from another thread for holdMs: others may read it, but
// neither rename nor delete it. Only where holds keep others out (filesAreHeldOpenExclusively());
// elsewhere it holds nothing, and isHeld() says so.
class HeldFile final
{
    Q_DISABLE_COPY_MOVE(HeldFile)

public:
    HeldFile(const QString &path, int holdMs);
    ~HeldFile();
    bool isHeld() const;

    // The system's reason when a step fails on a file held this way.
    static QString systemReason();

private:
    struct Hold;
    std::unique_ptr<Hold> m_hold;
};

} // namespace TestSupport
