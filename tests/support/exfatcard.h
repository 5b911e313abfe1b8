#pragma once

#include <QString>

namespace TestSupport {

// A small exFAT file system in an image file, mounted through FUSE for one test and gone with it:
// a file system that can neither swap two names, nor rename without replacing, nor link. Mounting
// needs root and Linux's tools (exfatprogs, exfat-fuse, a loop device): where it cannot be had,
// reason() says why; where the test's own set-up failed (no room for the image), failure() does.
class ExfatCard final
{
    Q_DISABLE_COPY_MOVE(ExfatCard)

public:
    // The image and the mount point are made in folder.
    explicit ExfatCard(const QString &folder);
    ~ExfatCard();

    // Where the card is mounted; empty when it is not.
    QString path() const { return m_mounted; }
    QString reason() const { return m_reason; }
    QString failure() const { return m_failure; }

private:
    QString m_loop;
    QString m_mounted;
    QString m_reason;
    QString m_failure;
};

} // namespace TestSupport
