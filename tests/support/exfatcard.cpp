/*
 * Builds an exFAT volume inside an image file with command-line tools: create the image, attach it
 * to a loop device, format, mount. The constructor stops at the first step that fails and leaves
 * path() empty, with either reason() or failure() set. The destructor undoes only the steps that
 * m_loop and m_mounted record.
 */
#include "support/exfatcard.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace TestSupport {

ExfatCard::ExfatCard(const QString &folder)
{
    if (::geteuid() != 0) {
        m_reason = QStringLiteral("mounting an exFAT card through FUSE needs root here; "
                                  "VANTREL_TEST_EXFAT_FOLDER names one mounted for an ordinary "
                                  "user");
        return;
    }
    const QString image = folder + QStringLiteral("/card.img");
    const QString point = folder + QStringLiteral("/card");
    QFile card(image);
    if (!card.open(QIODevice::WriteOnly) || !card.resize(16 << 20)) {
        m_failure = QStringLiteral("no room for the card's image");
        return;
    }
    card.close();
    if (!QDir().mkpath(point)) {
        m_failure = QStringLiteral("no folder to mount the card at");
        return;
    }
    QProcess attach;
    attach.start(QStringLiteral("losetup"),
                 {QStringLiteral("-f"), QStringLiteral("--show"), image});
    attach.waitForFinished();
    // With --show, losetup prints the device it took. A missing tool or a failed attach prints
    // none, which the isEmpty() test below catches.
    m_loop = QString::fromLocal8Bit(attach.readAllStandardOutput()).trimmed();
    if (QProcess::execute(QStringLiteral("mkfs.exfat"), {image}) != 0 || m_loop.isEmpty() ||
        QProcess::execute(QStringLiteral("mount.exfat-fuse"), {m_loop, point}) != 0) {
        m_reason = QStringLiteral(
            "no exFAT through FUSE on this machine (exfatprogs, exfat-fuse, a loop device)");
        return;
    }
    m_mounted = point;
}

ExfatCard::~ExfatCard()
{
    // Unmounting comes first, since a mounted file system still holds the loop device.
    if (!m_mounted.isEmpty())
        QProcess::execute(QStringLiteral("umount"), {m_mounted});
    if (!m_loop.isEmpty())
        QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
}

} // namespace TestSupport
