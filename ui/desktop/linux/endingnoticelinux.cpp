#include "ui/desktop/linux/endingnoticelinux.h"

#include "buildconfig.h"

#include "ui/desktop/desktoplog.h"
#include "ui/desktop/linux/desktopbus.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <utility>

namespace {
const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString AppName = QStringLiteral(VANTREL_PRODUCT_NAME);
const QString DefaultAction = QStringLiteral("default");
const QString ShowInFolderAction = QStringLiteral("show-in-folder");
const QString BodyMarkup = QStringLiteral("body-markup");

const QString FileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString FileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString FileManagerInterface = QStringLiteral("org.freedesktop.FileManager1");
} // namespace

EndingNoticeLinux::EndingNoticeLinux(const QString &appId, DesktopBus &sessionBus)
    : m_appId(appId), m_bus(sessionBus)
{
    // The token comes just before the action it belongs to.
    for (const char *member : {"ActivationToken", "ActionInvoked", "NotificationClosed"})
        m_bus.listen(Service, Path, Interface, QString::fromLatin1(member));
    connect(&m_bus, &DesktopBus::received, this, &EndingNoticeLinux::take);
}

void EndingNoticeLinux::announce(const EndingAnnouncement &told)
{
    const bool complete = told.kind == EndingAnnouncement::Kind::Complete;
    QStringList actions{DefaultAction, QStringLiteral("Show")};
    if (complete)
        actions << ShowInFolderAction << QStringLiteral("Show in folder");
    const QString category =
        complete ? QStringLiteral("transfer.complete") : QStringLiteral("transfer.error");
    const QVariantMap hints{{QStringLiteral("desktop-entry"), m_appId},
                            {QStringLiteral("category"), category}};

    const Announcement announcement{told.title, told.body, actions, hints, told.shownFile};
    m_bus.use(this, [this, announcement](const QDBusConnection &bus) { show(bus, announcement); });
}

void EndingNoticeLinux::show(const QDBusConnection &bus, const Announcement &announcement)
{
    // Whether the body is read as markup is the server's to say, and the server may change. Asked
    // by the service's name, which also has the bus start a server that it starts on demand.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    whenAnswered(bus.asyncCall(ask), this, [=, this](const QDBusPendingCall &answer) {
        const QDBusPendingReply<QStringList> capabilities = answer;
        Announcement shown = announcement;
        // The body is a file name or the encoder's words: where the server reads it as markup,
        // an "&" or a "<" in it would lose text or break the notification.
        if (capabilities.isError())
            qCDebug(lcDesktop) << "the notification server's capabilities:" << capabilities.error();
        else if (capabilities.value().contains(BodyMarkup))
            shown.body = shown.body.toHtmlEscaped();
        // The notification goes to the connection that owns the name now, by that connection's
        // own name: only its signals count, whoever owns the name later. (A reply does not tell:
        // Qt 6.8 gives it no sender.)
        QDBusMessage owner = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
        owner << Service;
        whenAnswered(bus.asyncCall(owner), this, [=, this](const QDBusPendingCall &named) {
            const QDBusPendingReply<QString> server = named;
            if (server.isError())
                qCDebug(lcDesktop) << "no notification server:" << server.error();
            else
                notify(bus, server.value(), shown);
        });
    });
}

void EndingNoticeLinux::notify(const QDBusConnection &bus, const QString &server,
                               const Announcement &announcement)
{
    // Ids are each server's own: another server's would replace someone else's notification.
    const uint replaced = server == m_server ? m_id : 0;
    QDBusMessage call =
        QDBusMessage::createMethodCall(server, Path, Interface, QStringLiteral("Notify"));
    // Shown for the server's default time.
    call << AppName << replaced << m_appId << announcement.summary << announcement.body
         << announcement.actions << announcement.hints << qint32(-1);
    whenAnswered(bus.asyncCall(call), this,
                 [this, server, file = announcement.shownFile](const QDBusPendingCall &shown) {
                     const QDBusPendingReply<uint> reply = shown;
                     if (reply.isError()) {
                         qCDebug(lcDesktop) << "the notification was refused:" << reply.error();
                         return;
                     }
                     m_server = server;
                     m_id = reply.value();
                     m_live = true;
                     m_shownFile = file;
                     m_activationToken.clear();
                 });
}

void EndingNoticeLinux::take(const QDBusMessage &signal)
{
    const QList<QVariant> arguments = signal.arguments();
    if (!m_live || signal.service() != m_server || signal.interface() != Interface ||
        arguments.size() != 2 || arguments[0].toUInt() != m_id)
        return;
    if (signal.member() == u"ActivationToken") {
        m_activationToken = arguments[1].toString();
        return;
    }
    m_live = false;
    if (signal.member() == u"NotificationClosed") {
        // Gone from the screen: the next one is a notification of its own.
        m_id = 0;
        return;
    }
    // A token is good for one window.
    const QString token = std::exchange(m_activationToken, {});
    const QString action = arguments[1].toString();
    if (action == DefaultAction)
        emit windowWanted();
    else if (action == ShowInFolderAction && !m_shownFile.isEmpty())
        showInFolder(m_shownFile, token);
}

void EndingNoticeLinux::showInFolder(const QString &path, const QString &activationToken)
{
    // The file may have been moved or deleted since the job: its folder is what is left to show.
    const QFileInfo file(path);
    const bool fileThere = file.isFile();
    const QString folderPath = file.absolutePath();
    if (!fileThere && !QFileInfo(folderPath).isDir())
        return;
    const QUrl folder = QUrl::fromLocalFile(folderPath);
    const QUrl shown = fileThere ? QUrl::fromLocalFile(path) : folder;
    m_bus.use(this, [=, this](const QDBusConnection &bus) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            FileManagerService, FileManagerPath, FileManagerInterface,
            fileThere ? QStringLiteral("ShowItems") : QStringLiteral("ShowFolders"));
        // The token lets the file manager's window come to the front.
        call << QStringList{shown.toString(QUrl::FullyEncoded)} << activationToken;
        whenAnswered(bus.asyncCall(call), this, [folder](const QDBusPendingCall &answer) {
            // No file manager on the bus: the folder opens as any folder would.
            if (answer.isError()) {
                qCDebug(lcDesktop) << "no file manager to show the file:" << answer.error();
                QDesktopServices::openUrl(folder);
            }
        });
    });
}
