#include "conversion/outputfiles.h"

#include "conversion/encoderguard.h"
#include "conversion/platform.h"
#include "conversion/runlog.h"
#include "conversion/settlerule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

using namespace AsideFiles;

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
    const qsizetype room = nameMax - nameLength(u'.' + suffix);
    qsizetype keep = 0;
    while (keep < name.size()) {
        // The end of the next whole character: a surrogate pair counts as one.
        const qsizetype next =
            keep + (name[keep].isHighSurrogate() && keep + 1 < name.size() ? 2 : 1);
        if (keep > 0 && nameLength(name.left(next)) > room)
            break;
        keep = next;
    }
    return u'.' + name.left(keep) + suffix;
}

QString shown(const QString &path)
{
    return Platform::shownPath(path);
}
} // namespace

OutputFiles::~OutputFiles()
{
    // Nothing else is left for this thread to do by now.
    while (settle(true).held)
        QThread::msleep(HeldRetryGapMs);
}

OutputFiles::Prepared OutputFiles::prepare(const QString &path, bool replacing, EncoderGuard &guard,
                                           QString &systemMessage)
{
    if (!m_folder.isOpen()) {
        const QFileInfo info(path);
        m_path = path;
        m_name = info.fileName();
        if (!m_folder.open(info.absolutePath(), systemMessage))
            return Prepared::Failed;
        if (!guard.watchFolder(m_folder, m_name)) {
            systemMessage = QStringLiteral("The encoder's guard is gone");
            return Prepared::Failed;
        }
    }
    Prepared prepared = Prepared::Failed;
    Identity old;
    switch (replacing ? identify(m_folder, m_name, old, systemMessage) : Found::Gone) {
    case Found::Failed:
        return Prepared::Failed;
    case Found::Gone:
        // Nothing to replace, or gone since the user was asked: nothing is in the new file's way.
        systemMessage.clear();
        if (makeNewFile(m_name, guard, systemMessage))
            prepared = Prepared::Ready;
        break;
    case Found::Entry:
        prepared = setAside(old, guard, systemMessage);
        break;
    }
    if (prepared != Prepared::Held)
        m_heldSince.invalidate();
    else if (!mayWaitForHeld())
        return Prepared::Failed;
    return prepared;
}

bool OutputFiles::mayWaitForHeld()
{
    if (!m_heldSince.isValid())
        m_heldSince.start();
    if (m_heldSince.elapsed() < HeldWaitMs)
        return true;
    m_heldSince.invalidate();
    return false;
}

bool OutputFiles::makeNewFile(const QString &name, EncoderGuard &guard, QString &systemMessage)
{
    if (m_new.create(m_folder, name, systemMessage) != NewFile::Made::Made)
        return false;
    if (!guard.expectNewFile(m_new)) {
        systemMessage = QStringLiteral("The encoder's guard is gone");
        return false;
    }
    // Only now, with the guard told, does the file take its name.
    return m_new.place(systemMessage) == NewFile::Made::Made;
}

OutputFiles::Prepared OutputFiles::setAside(const Identity &old, EncoderGuard &guard,
                                            QString &systemMessage)
{
    const auto readyIf = [](bool done) { return done ? Prepared::Ready : Prepared::Failed; };
    const qsizetype nameMax = m_folder.nameLimit();
    const qint64 pid = QCoreApplication::applicationPid();
    for (int attempt = 1; attempt <= MaxAsideNames; ++attempt) {
        const QString hidden = hiddenName(m_name, pid, attempt, nameMax);
        if (!guard.expectAside(hidden, old)) {
            systemMessage = QStringLiteral("The encoder's guard is gone");
            return Prepared::Failed;
        }
        // The new file is made under the hidden name and the two names are swapped at once: the
        // output's name is never free for somebody else's link or file. The guard hears of the
        // file before it takes the hidden name, so it never finds a file of the program's there
        // that it does not know.
        NewFile::Made made = m_new.create(m_folder, hidden, systemMessage);
        if (made == NewFile::Made::Made) {
            if (!guard.expectNewFile(m_new)) {
                systemMessage = QStringLiteral("The encoder's guard is gone");
                return Prepared::Failed;
            }
            made = m_new.place(systemMessage);
        }
        switch (made) {
        case NewFile::Made::NameTaken:
            continue;
        case NewFile::Made::Failed:
            guard.forgetAside();
            return Prepared::Failed;
        case NewFile::Made::Made:
            break;
        }
        switch (exchange(m_folder, hidden, m_name, systemMessage)) {
        case Move::Moved: {
            m_asideName = hidden;
            m_old = old;
            Identity aside;
            if (identify(m_folder, hidden, aside, systemMessage) == Found::Entry &&
                !(aside == old)) {
                // Another entry stood at the name by the time of the swap: that is the one the
                // user agreed to replace, and the one that comes back.
                m_old = aside;
                if (!guard.expectAside(hidden, aside)) {
                    systemMessage = QStringLiteral("The encoder's guard is gone");
                    return Prepared::Failed;
                }
            }
            systemMessage.clear();
            setHidden(m_folder, hidden, true);
            qCDebug(lcRun) << "old output set aside as" << m_folder.pathOf(hidden);
            return Prepared::Ready;
        }
        case Move::SourceGone: {
            // Gone since the user was asked: the new file takes the free name. The guard forgets
            // the hidden name only once the program's file has left it.
            const bool moved = moveAside(m_folder, hidden, m_name, systemMessage) == Move::Moved;
            if (moved)
                guard.forgetAside();
            return readyIf(moved);
        }
        case Move::Unsupported:
            break;
        case Move::Held:
        case Move::NameTaken:
        case Move::Failed: {
            QString unused;
            remove(m_folder, hidden, m_new.identity(), unused);
            guard.forgetAside();
            return Prepared::Failed;
        }
        }

        // A file system that cannot swap two names: the old entry is moved aside, never replacing
        // anything, and the new file made at the free name, exclusively. Should somebody else take
        // the name in between, the job does not start and settle() says where the old one is.
        QString unused;
        m_new.close();
        remove(m_folder, hidden, m_new.identity(), unused);
        switch (moveAside(m_folder, m_name, hidden, systemMessage)) {
        case Move::Moved:
            m_asideName = hidden;
            m_old = old;
            setHidden(m_folder, hidden, true);
            qCDebug(lcRun) << "old output set aside as" << m_folder.pathOf(hidden);
            return readyIf(makeNewFile(m_name, guard, systemMessage));
        case Move::SourceGone:
            guard.forgetAside();
            systemMessage.clear();
            return readyIf(makeNewFile(m_name, guard, systemMessage));
        case Move::NameTaken:
            continue;
        case Move::Held:
            // Held open elsewhere for now: nothing has changed, and the same step is tried again
            // in a moment.
            guard.forgetAside();
            return Prepared::Held;
        case Move::Unsupported:
        case Move::Failed:
            guard.forgetAside();
            return Prepared::Failed;
        }
    }
    guard.forgetAside();
    return Prepared::Failed;
}

QString OutputFiles::encoderPath() const
{
    return m_new.encoderPath(m_path);
}

int OutputFiles::inheritedDescriptor() const
{
    return m_new.inheritedDescriptor();
}

AviProbe::Verdict OutputFiles::newFile() const
{
    // A new file that is no longer at the output's name is no output of this job's.
    Identity atName;
    QString unused;
    if (!m_new.isOpen() || identify(m_folder, m_name, atName, unused) != Found::Entry ||
        !(atName == m_new.identity()))
        return AviProbe::Verdict::Empty;
    return m_new.examine();
}

QString OutputFiles::asidePath() const
{
    return m_asideName.isEmpty() ? QString() : m_folder.pathOf(m_asideName);
}

OutputFiles::Settled OutputFiles::settle(bool keepNew)
{
    Settled settled;
    if (!m_folder.isOpen())
        return settled;
    if (!m_decision) {
        Identity atName;
        QString unused;
        const bool newAtName = m_new.isOpen() &&
                               identify(m_folder, m_name, atName, unused) == Found::Entry &&
                               atName == m_new.identity();
        const SettleRule::Facts facts{m_asideName.isEmpty() ? SettleRule::Hidden::Nothing
                                                            : SettleRule::Hidden::Old,
                                      newAtName, m_new.examine(), keepNew};
        m_decision = Decision{facts, SettleRule::decide(facts), SettleRule::newFileStays(facts)};
        m_new.close();
    }
    const Decision decision = *m_decision;
    settled.keptNew = decision.keptNew;

    switch (decision.step) {
    case SettleRule::Step::GiveUpOld:
        giveUp(settled);
        break;
    case SettleRule::Step::PutBackOld:
        putBack(settled);
        break;
    case SettleRule::Step::RemoveEmptyNew: {
        // The program's own empty file, which the encoder never wrote to. One that cannot be
        // removed is only an empty file, not worth a word.
        QString unused;
        if (remove(m_folder, m_name, m_new.identity(), unused) == Removal::Held && mayWaitForHeld())
            settled.held = true;
        break;
    }
    case SettleRule::Step::RemoveOwnAtHidden:
    case SettleRule::Step::Nothing:
        break;
    }
    if (settled.held)
        return settled;
    const SettleRule::Facts &facts = decision.facts;
    if (facts.hidden == SettleRule::Hidden::Old && facts.mayKeepNew && !facts.newAtName &&
        facts.newFile == AviProbe::Verdict::Plays)
        settled.note.prepend(QStringLiteral("The new file is no longer at ") + shown(m_path) +
                             QStringLiteral(". "));

    const QString folderAtStart = QFileInfo(m_path).absolutePath() + u'/';
    const QString folderNow = m_folder.currentPath();
    if (folderNow != folderAtStart)
        settled.note += (settled.note.isEmpty() ? QString() : QStringLiteral(" ")) +
                        QStringLiteral("The output folder was moved during the job: its files "
                                       "are now in ") +
                        shown(folderNow) + u'.';
    if (!settled.note.isEmpty())
        qCWarning(lcRun) << "the output's files:" << settled.note;
    m_folder.close();
    m_asideName.clear();
    m_path.clear();
    m_name.clear();
    m_decision.reset();
    m_heldSince.invalidate();
    return settled;
}

void OutputFiles::giveUp(Settled &settled)
{
    QString reason;
    switch (remove(m_folder, m_asideName, m_old, reason)) {
    case Removal::Removed:
        qCDebug(lcRun) << "old output given up for the new one";
        return;
    case Removal::Held:
        if (mayWaitForHeld()) {
            settled.held = true;
            return;
        }
        break;
    case Removal::Failed:
        break;
    }
    settled.note = QStringLiteral("The old file could not be deleted (") + reason +
                   QStringLiteral("): ") + unhide();
}

void OutputFiles::putBack(Settled &settled)
{
    QString reason;
    switch (moveOver(m_folder, m_asideName, m_name, m_new.identity(), reason)) {
    case Move::Moved:
        setHidden(m_folder, m_name, false);
        qCDebug(lcRun) << "old output put back";
        return;
    case Move::Held:
        if (mayWaitForHeld()) {
            settled.held = true;
            return;
        }
        break;
    case Move::NameTaken:
        settled.note = QStringLiteral("The old file could not be put back, because something "
                                      "else now stands at ") +
                       shown(m_folder.pathOf(m_name)) + QStringLiteral(": ") + unhide();
        return;
    default:
        break;
    }
    settled.note = QStringLiteral("The old file could not be put back (") + reason +
                   QStringLiteral("): ") + unhide();
}

QString OutputFiles::unhide()
{
    // Never left hidden where it can be helped: the hidden name without its leading dot.
    const QString visible = m_asideName.mid(1);
    QString reason;
    if (moveAside(m_folder, m_asideName, visible, reason) == Move::Moved) {
        setHidden(m_folder, visible, false);
        return QStringLiteral("it is now ") + shown(m_folder.pathOf(visible)) + u'.';
    }
    return QStringLiteral("it is still at ") + shown(m_folder.pathOf(m_asideName)) + u'.';
}
