#pragma once

// SPIKE: stands in for ui/desktop/jobondesktop.h in the Windows build until the desktop has its
// platform seam and a Windows implementation: the window tells the desktop nothing there. The
// build puts this folder before the sources, so the window's own include finds this header.

#include "conversion/jobrules.h"

#include <QString>

class QWidget;

class JobOnDesktop final
{
    Q_DISABLE_COPY_MOVE(JobOnDesktop)

public:
    JobOnDesktop(const QString &, QWidget *) {}

    void encoderStarted(const QString &) {}
    void showProgress(qint64, qint64) {}
    void finishJob(const JobRules::FinalReport &, const QString &) {}
};
