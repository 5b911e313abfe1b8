#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

class DesktopBus;
class QDBusConnection;
class QTimer;

// The program's entry on the desktop's task bar or dock: a running job's progress, sent as the
// session bus's com.canonical.Unity.LauncherEntry.Update signal. Without a session bus it does
// nothing and says nothing.
class LauncherEntry final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LauncherEntry)

public:
    // Docks redraw on every signal; four a second keep a moving bar smooth without flooding the
    // bus. A later position waits until this long after the previous signal.
    static constexpr int MinimumGapMs = 250;

    // appId names the desktop entry without its ".desktop"; the session bus outlives the entry.
    // The entry asks for the bus when a job first shows progress, and shows the latest progress
    // once the bus is there.
    LauncherEntry(const QString &appId, DesktopBus &sessionBus);
    ~LauncherEntry() override;

    // The job has come to position of duration (any one unit). While the duration is unknown
    // (0 or less) the entry shows nothing.
    void showProgress(qint64 position, qint64 duration);
    // Shows that the job has ended, whatever the way: the progress is hidden.
    void showJobEnded();

private:
    void sendProgress();
    bool send(const QDBusConnection &bus, const QVariantMap &properties);

    const QString m_entryUri;
    const QString m_objectPath;
    DesktopBus &m_bus;
    // The latest progress of the running job, and the one the entry shows.
    std::optional<double> m_latest;
    std::optional<double> m_shown;
    QElapsedTimer m_sinceSend;
    // Sends the latest progress once the 250 ms after the previous signal are over.
    QTimer *m_trailing = nullptr;
};
