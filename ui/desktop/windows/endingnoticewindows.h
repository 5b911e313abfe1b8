#pragma once

#include "ui/desktop/desktoppolicy.h"

#include <QObject>
#include <QString>

// What the program asks of the notification area: an icon of its own and a balloon beside it.
// The system's calls are SystemTray's (QSystemTrayIcon); tests record them instead, since wine
// shows no balloon and reports no click.
class TrayCalls : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayCalls)

public:
    // The balloon's own icon: information for a complete job, an error for a failed one.
    enum class Kind { Complete, Failed };

    ~TrayCalls() override = default;
    virtual void showIcon() = 0;
    virtual void hideIcon() = 0;
    // Shown beside the icon, which is shown.
    virtual void showMessage(const QString &title, const QString &body, Kind kind) = 0;

signals:
    void messageClicked();
    void iconClicked();

protected:
    TrayCalls() = default;
};

// Tells a user who is in another window that a job has ended, complete or failed (which endings,
// and in what words, is DesktopPolicy's): a balloon from an icon in the notification area that is
// there for it alone. Clicking the balloon, or the icon, asks for the window (windowWanted())
// once; the icon goes then, or once the user is back with the program, or when the next job
// starts: while it stays, Windows keeps the balloon in its list of notifications, and a click
// there still reaches us.
class EndingNoticeWindows final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EndingNoticeWindows)

public:
    // The tray outlives the balloon.
    explicit EndingNoticeWindows(TrayCalls &tray);
    ~EndingNoticeWindows() override;

    // In place of any earlier announcement.
    void announce(const EndingAnnouncement &announcement);
    // The announcement has had its time: its icon goes, and a click on it does nothing.
    void withdraw();

signals:
    // The user clicked the announcement: the window is wanted in front.
    void windowWanted();

private:
    void clicked();

    TrayCalls &m_tray;
    bool m_iconShown = false;
    // Whether a click still acts.
    bool m_live = false;
};
