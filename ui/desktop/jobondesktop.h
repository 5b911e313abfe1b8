#pragma once

#include "conversion/jobrules.h"

#include <QObject>
#include <QString>

class QWidget;

// What the desktop shows of the window's job, outside the window: its progress on the program's
// task bar entry, a machine kept awake while the encoder runs, and an ending the user did not see
// announced where the user is. The window tells it facts; it answers only with what the user asked
// of the window. Each platform has its own, in a folder of its own under ui/desktop/, chosen by
// the build; this header names none of a platform's services.
class JobOnDesktop : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JobOnDesktop)

public:
    // How a job came to its final step, before any box of its report.
    struct Ending {
        JobRules::FinalReport report;
        // The job's output, settled: the new file, or the old one back.
        QString outputPath;
        // The window was shown but another one was active: the user may not have seen the end.
        bool unseen = false;
    };

    // Before the application object exists: what the platform's desktop must settle first.
    static void prepareProcess();
    // The platform's desktop for the job of window, which owns it (on Windows, the task bar shows
    // the job on that window's button); appId names the program's desktop entry.
    static JobOnDesktop *create(const QString &appId, QWidget *window);

    ~JobOnDesktop() override;

    // The job's encoder runs, converting inputPath.
    virtual void encoderStarted(const QString &inputPath) = 0;
    // The job has come to position of duration (any one unit); a duration of 0 or less is unknown.
    virtual void showProgress(qint64 position, qint64 duration) = 0;
    virtual void jobEnded(const Ending &ending) = 0;

signals:
    // The user asked for the window, clicking the announcement of an ending.
    void windowWanted();
    // An ending the user did not see: the window's entry asks for the user's attention.
    void attentionWanted();

protected:
    explicit JobOnDesktop(QObject *parent) : QObject(parent) {}
};
