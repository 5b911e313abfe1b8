#include "ui/desktop/jobnotifier.h"

#include "ui/desktop/desktopbus.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

#include <utility>

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString AppName = QStringLiteral("Vantrel AVI Converter");
const QString DefaultAction = QStringLiteral("default");
const QString ShowInFolderAction = QStringLiteral("show-in-folder");
const QString BodyMarkup = QStringLiteral("body-markup");

const QString FileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString FileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString FileManagerInterface = QStringLiteral("org.freedesktop.FileManager1");
} // namespace

JobNotifier::JobNotifier(const QString &appId, QWidget *window, DesktopBus &sessionBus)
    : m_appId(appId), m_window(window), m_bus(sessionBus)
{
    // The token comes just before the action it belongs to.
    m_bus.listen(Path, Interface, QStringLiteral("ActivationToken"));
    m_bus.listen(Path, Interface, QStringLiteral("ActionInvoked"));
    connect(&m_bus, &DesktopBus::received, this, &JobNotifier::take);
}

void JobNotifier::announce(const JobRules::FinalReport &final, const QString &outputPath)
{
    using Ending = JobRules::FinalReport::Ending;
    const bool complete = final.ending == Ending::Complete;
    if (!complete && final.ending != Ending::Failed)
        return;
    if (!m_window->isVisible() || m_window->isActiveWindow())
        return;

    const bool fileThere = QFileInfo(outputPath).isFile();
    QStringList actions{DefaultAction, QStringLiteral("Show")};
    if (fileThere)
        actions << ShowInFolderAction << QStringLiteral("Show in folder");
    const QString category =
        complete ? QStringLiteral("transfer.complete") : QStringLiteral("transfer.error");
    const QVariantMap hints{{QStringLiteral("desktop-entry"), m_appId},
                            {QStringLiteral("category"), category}};
    const QString body =
        complete ? QFileInfo(outputPath).fileName() : final.reason.section(u'\n', 0, 0);
    const QString shownFile = fileThere ? outputPath : QString();

    const QString summary = final.status.label;

    m_bus.use(this, [=, this](const QDBusConnection &bus) {
        // Whether the body is read as markup is the server's to say, and the server may change.
        const QDBusMessage ask = QDBusMessage::createMethodCall(Service, Path, Interface,
                                                                QStringLiteral("GetCapabilities"));
        whenAnswered(bus.asyncCall(ask), this, [=, this](const QDBusPendingCall &answer) {
            const QDBusPendingReply<QStringList> capabilities = answer;
            const bool markup =
                !capabilities.isError() && capabilities.value().contains(BodyMarkup);
            QDBusMessage call =
                QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
            // The body is a file name or the encoder's words: where the server reads it as markup,
            // an "&" or a "<" in it would lose text or break the notification. Shown for the
            // server's default time.
            call << AppName << m_id << m_appId << summary << (markup ? body.toHtmlEscaped() : body)
                 << actions << hints << qint32(-1);
            whenAnswered(bus.asyncCall(call), this,
                         [this, shownFile](const QDBusPendingCall &shown) {
                             const QDBusPendingReply<uint> reply = shown;
                             if (reply.isError())
                                 return;
                             m_id = reply.value();
                             m_shownFile = shownFile;
                             m_activationToken.clear();
                         });
        });
    });
}

void JobNotifier::take(const QDBusMessage &signal)
{
    if (signal.interface() != Interface)
        return;
    const QList<QVariant> arguments = signal.arguments();
    // Ids are the server's, for every program's notifications.
    if (m_id == 0 || arguments.size() != 2 || arguments[0].toUInt() != m_id)
        return;
    const QString value = arguments[1].toString();
    if (signal.member() == u"ActivationToken")
        m_activationToken = value;
    else if (value == DefaultAction)
        bringWindowToFront();
    else if (value == ShowInFolderAction && !m_shownFile.isEmpty())
        // A token is good for one window.
        showInFolder(m_shownFile, std::exchange(m_activationToken, {}));
}

void JobNotifier::bringWindowToFront()
{
    // A closed window stays closed: the program is on its way out.
    if (!m_window->isVisible())
        return;
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
}

void JobNotifier::showInFolder(const QString &path, const QString &activationToken)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    m_bus.use(this, [=, this](const QDBusConnection &bus) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            FileManagerService, FileManagerPath, FileManagerInterface, QStringLiteral("ShowItems"));
        // The token lets the file manager's window come to the front.
        call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)}
             << activationToken;
        whenAnswered(bus.asyncCall(call), this, [folder](const QDBusPendingCall &answer) {
            // No file manager on the bus: the folder opens as any folder would.
            if (answer.isError())
                QDesktopServices::openUrl(folder);
        });
    });
}
