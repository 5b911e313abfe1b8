#include "conversion/oldoutput.h"

#include "conversion/asidefiles.h"
#include "conversion/encoderguard.h"
#include "conversion/pathrules.h"
#include "conversion/runlog.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
// Hidden names tried before the folder counts as full of them.
constexpr int MaxAsideNames = 100;

// ".<name>.replaced-<pid>", with "-2", "-3", … after it for later tries. The part taken from the
// old name is cut to fit the folder's limit on names, as its file system counts them, never
// inside a character, and keeps its beginning, so the user still recognises the file.
QString hiddenName(const QString &name, qint64 pid, int attempt, qsizetype nameMax)
{
    QString suffix = QStringLiteral(".replaced-") + QString::number(pid);
    if (attempt > 1)
        suffix += u'-' + QString::number(attempt);
    const qsizetype room = nameMax - AsideFiles::nameLength(u'.' + suffix);
    qsizetype keep = 0;
    while (keep < name.size()) {
        // The end of the next whole character: a surrogate pair counts as one.
        const qsizetype next =
            keep + (name[keep].isHighSurrogate() && keep + 1 < name.size() ? 2 : 1);
        if (keep > 0 && AsideFiles::nameLength(name.left(next)) > room)
            break;
        keep = next;
    }
    return u'.' + name.left(keep) + suffix;
}
} // namespace

OldOutput::~OldOutput()
{
    settle(true);
}

bool OldOutput::setAside(const QString &path, EncoderGuard &guard, QString &systemMessage)
{
    AsideFiles::Identity identity;
    switch (AsideFiles::identify(path, identity, systemMessage)) {
    case AsideFiles::Found::Gone:
        return true;
    case AsideFiles::Found::Failed:
        return false;
    case AsideFiles::Found::File:
        break;
    }
    // A hidden name in the same folder: a rename there moves no data and cannot run out of room.
    const QFileInfo info(path);
    const QString folder = info.absolutePath() + u'/';
    const qsizetype nameMax = AsideFiles::nameLimit(folder);
    const qint64 pid = QCoreApplication::applicationPid();
    for (int attempt = 1; attempt <= MaxAsideNames; ++attempt) {
        const QString aside = folder + hiddenName(info.fileName(), pid, attempt, nameMax);
        if (!guard.expectAside(path, aside, identity)) {
            systemMessage = QStringLiteral("The encoder's guard is gone");
            break;
        }
        const AsideFiles::Move moved = AsideFiles::moveAside(path, aside, systemMessage);
        if (moved == AsideFiles::Move::Moved) {
            qCDebug(lcRun) << "old output set aside as" << aside;
            m_path = path;
            m_asidePath = aside;
            return true;
        }
        if (moved == AsideFiles::Move::SourceGone) {
            // Gone since the user was asked: nothing is in the new file's way.
            guard.forgetAside();
            systemMessage.clear();
            return true;
        }
        if (moved == AsideFiles::Move::Failed)
            break;
    }
    guard.forgetAside();
    return false;
}

void OldOutput::settle(bool keepNew)
{
    if (m_asidePath.isEmpty())
        return;
    if (keepNew && PathRules::outputWritten(m_path)) {
        qCDebug(lcRun) << "old output given up for the new one";
        AsideFiles::giveUp(m_asidePath);
    } else {
        qCDebug(lcRun) << "old output put back";
        AsideFiles::putBack(m_asidePath, m_path);
    }
    m_asidePath.clear();
    m_path.clear();
}
