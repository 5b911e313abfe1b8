#pragma once

#include "ui/desktop/desktoppolicy.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class DesktopBus;
class QDBusConnection;
class QDBusMessage;

// Tells a user who is in another window that a job has ended, complete or failed (which endings,
// and in what words, is DesktopPolicy's): a desktop notification (org.freedesktop.Notifications)
// that replaces the previous job's, so there is never more than one. Clicking it ("default") asks
// for the window (windowWanted()); "Show in folder", offered for a complete job, has the file
// manager show the file selected (org.freedesktop.FileManager1.ShowItems), or its folder once the
// file has gone, or, without a file manager, opens the folder through QDesktopServices.
//
// Any program on the session bus can send the server's signals, and ids are the server's, for
// every program's notifications: the notification goes to the connection that owns the server's
// name at the time, by that connection's own unique name, a signal counts only when it comes from
// that connection and names the id it returned, and a notification acts at most once (an action
// or its close ends it).
class EndingNoticeLinux final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EndingNoticeLinux)

public:
    // appId names the desktop entry and the icon; the bus outlives the notifier. Made before the
    // bus is first used, since it listens for the notification's actions.
    EndingNoticeLinux(const QString &appId, DesktopBus &sessionBus);

    // In place of the previous job's notification; "Show in folder" only where the announcement
    // has a file to show.
    void announce(const EndingAnnouncement &announcement);

signals:
    // The user clicked the announcement: the window is wanted in front.
    void windowWanted();

private:
    struct Announcement {
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        // The file "Show in folder" shows; empty when not offered.
        QString shownFile;
    };

    void show(const QDBusConnection &bus, const Announcement &announcement);
    void notify(const QDBusConnection &bus, const QString &server,
                const Announcement &announcement);
    void take(const QDBusMessage &signal);
    void showInFolder(const QString &path, const QString &activationToken);

    const QString m_appId;
    DesktopBus &m_bus;
    // The notification shown last, which the next one on the same server replaces until it is
    // closed (0: none): the unique bus name of the server that showed it and the id it gave.
    QString m_server;
    uint m_id = 0;
    // Whether its actions still act, the output file its "Show in folder" shows (empty when not
    // offered), and the token the desktop gave to let whatever the click starts come to the front.
    bool m_live = false;
    QString m_shownFile;
    QString m_activationToken;
};
