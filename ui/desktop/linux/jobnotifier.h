#pragma once

#include "conversion/jobrules.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class DesktopBus;
class QDBusConnection;
class QDBusMessage;

// Tells a user who is in another window that a job has ended, complete or failed: a desktop
// notification (org.freedesktop.Notifications) that replaces the previous job's, so there is
// never more than one. Clicking it ("default") asks for the window (windowWanted()); "Show in
// folder", offered for a complete job, has the file manager show the file selected
// (org.freedesktop.FileManager1.ShowItems), or its folder once the file has gone, or, without a
// file manager, opens the folder through QDesktopServices. A stop by the user announces nothing:
// the user was there.
//
// Any program on the session bus can send the server's signals, and ids are the server's, for
// every program's notifications: the notification goes to the connection that owns the server's
// name at the time, by that connection's own unique name, a signal counts only when it comes from
// that connection and names the id it returned, and a notification acts at most once (an action
// or its close ends it).
class JobNotifier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JobNotifier)

public:
    // appId names the desktop entry and the icon; the bus outlives the notifier. Made before the
    // bus is first used, since it listens for the notification's actions.
    JobNotifier(const QString &appId, DesktopBus &sessionBus);

    // A job that converted inputPath (empty when its encoder never ran) into outputPath has ended
    // unseen by the user: a complete or failed one is announced.
    void announce(const JobRules::FinalReport &final, const QString &inputPath,
                  const QString &outputPath);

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
