// Where a platform has no desktop pieces of its own, the job shows nothing outside the window.

#include "ui/desktop/jobondesktop.h"

namespace {
class NoDesktop final : public JobOnDesktop
{
public:
    using JobOnDesktop::JobOnDesktop;
    void encoderStarted(const QString &) override {}
    void showProgress(qint64, qint64) override {}
    void jobEnded(const Ending &) override {}
};
} // namespace

void JobOnDesktop::prepareProcess() {}

JobOnDesktop *JobOnDesktop::create(const QString &, QObject *parent)
{
    return new NoDesktop(parent);
}
