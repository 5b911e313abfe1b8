#pragma once

#include "ui/desktop/jobondesktop.h"
#include "ui/desktop/progresspace.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// An ending told to the user outside the window, in the words of every platform.
struct EndingAnnouncement {
    enum class Kind { Complete, Failed };

    Kind kind = Kind::Complete;
    // The job's status, as the window's status line shows it.
    QString title;
    // The output's name, or the failure's reason, with the job's file names kept apart.
    QString body;
    // The file the announcement may offer to show: a complete job's output, else none.
    QString shownFile;
};

// What a platform's desktop can do, and no more: show and take away progress on the program's
// entry, keep the machine from sleeping and let it sleep again, announce an ending and withdraw
// the announcement. Which of these a job calls for, and when, is DesktopPolicy's. Each platform
// has its own, in its folder under ui/desktop/.
class DesktopSeam : public QObject, public ProgressBarOut
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopSeam)

public:
    ~DesktopSeam() override;

    // Keeps the machine awake, giving reason to whoever asks why, in place of any earlier hold.
    virtual void holdSleep(const QString &reason) = 0;
    virtual void releaseSleep() = 0;
    // In place of any earlier announcement.
    virtual void announce(const EndingAnnouncement &announcement) = 0;
    // A new job has begun: where the platform keeps an announcement around, it goes.
    virtual void withdrawAnnouncement() = 0;

signals:
    // The user clicked the announcement.
    void announcementClicked();
    // The entry lost the progress it showed.
    void progressLost();

protected:
    DesktopSeam() = default;
};

// The job on the desktop, the same on every platform: the machine kept awake while the encoder
// runs, the progress on the program's entry at its pace, and at every ending, in this order, sleep
// allowed again, the bar taken away, attention asked for and the ending announced, as the rules
// below say. The platform's seam carries it out.
class DesktopPolicy final : public JobOnDesktop
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopPolicy)

public:
    DesktopPolicy(std::unique_ptr<DesktopSeam> seam, QObject *parent);
    ~DesktopPolicy() override;

    void encoderStarted(const QString &inputPath) override;
    void showProgress(qint64 position, qint64 duration) override;
    void jobEnded(const Ending &ending) override;

    // Why the machine stays awake while the encoder converts inputPath.
    static QString sleepReason(const QString &inputPath);
    // Whether the window's entry asks for the user's attention at the ending.
    static bool asksForAttention(const Ending &ending);
    // What the user is told of the ending of a job whose encoder converted inputPath (empty when
    // none ran); none when nothing is told.
    static std::optional<EndingAnnouncement> announcement(const Ending &ending,
                                                          const QString &inputPath);

private:
    // The seam first: the pace goes before it.
    const std::unique_ptr<DesktopSeam> m_seam;
    ProgressPace m_pace;
    // The input of the job whose encoder runs; empty while none has run.
    QString m_inputPath;
};
