#pragma once

#include "conversion/jobrules.h"
#include "ui/desktop/desktopbus.h"
#include "ui/desktop/jobnotifier.h"
#include "ui/desktop/launcherentry.h"
#include "ui/desktop/sleepinhibitor.h"

#include <QString>

class QWidget;

// What the desktop shows of the window's job, outside the window: its progress on the task bar
// entry, a machine that stays awake while the encoder runs, and the end announced where the user
// is. The window tells it what the job does; the pieces share the desktop's two buses, each
// joined only when a job first needs it.
class JobOnDesktop final
{
    Q_DISABLE_COPY_MOVE(JobOnDesktop)

public:
    // appId names the desktop entry; the window outlives this.
    JobOnDesktop(const QString &appId, QWidget *window);

    // The job's encoder runs, converting inputPath.
    void encoderStarted(const QString &inputPath);
    void showProgress(qint64 position, qint64 duration);
    // The job has come to its final step, before any box of its report; outputPath is its output,
    // settled (the new file, or the old one back).
    void finishJob(const JobRules::FinalReport &final, const QString &outputPath);

private:
    // The buses first: the pieces go before them.
    DesktopBus m_sessionBus{DesktopBus::Kind::Session};
    DesktopBus m_systemBus{DesktopBus::Kind::System};
    LauncherEntry m_entry;
    SleepInhibitor m_inhibitor{m_sessionBus, m_systemBus};
    JobNotifier m_notifier;
    // The input of the job whose encoder runs; empty while none has run.
    QString m_inputPath;
};
