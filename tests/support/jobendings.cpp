/*
 * Brings a test's job to a chosen ending in two halves that need the same JobEnding: endingScript
 * lays down what the fake encoder does after its progress, and endJob waits for that end or causes
 * it. One endJob works through a window's driver, the other on a separate program by commands and
 * signals. For the endings from outside, the script merely keeps the encoder running until endJob
 * acts.
 */
#include "support/jobendings.h"

#include "support/drivenprogram.h"
#include "support/processes.h"
#include "support/windowfixture.h"

#include <csignal>

namespace TestSupport {

bool endedFromOutside(JobEnding ending)
{
    return ending == JobEnding::Stopped || ending == JobEnding::Closed ||
           ending == JobEnding::Killed;
}

QStringList endingScript(JobEnding ending, const QStringList &progress, int pauseMs)
{
    QStringList lines = progress;
    // The outside endings need no pause, as their script goes on sleeping anyway.
    if (pauseMs > 0 && !endedFromOutside(ending))
        lines << QStringLiteral("sleep %1").arg(pauseMs);
    switch (ending) {
    case JobEnding::Complete:
        return lines << QStringLiteral("write-output");
    case JobEnding::Failed:
        return lines << QStringLiteral("say x.avi: Invalid data found when processing input\\n")
                     << QStringLiteral("exit 1");
    case JobEnding::FailedWithFile:
        // Written before the error, so that the failed run leaves a file behind.
        return lines << QStringLiteral("write-output")
                     << QStringLiteral("say Error while filtering: Cannot allocate memory\\n")
                     << QStringLiteral("exit 1");
    case JobEnding::Stopped:
    case JobEnding::Closed:
    case JobEnding::Killed:
        // 60 s, twice the default timeout of endJob, so the encoder does not finish by itself
        // first.
        return lines << QStringLiteral("sleep 60000");
    }
    return lines;
}

bool endJob(WindowDriver &driver, JobEnding ending, int timeoutMs)
{
    switch (ending) {
    case JobEnding::Complete:
    case JobEnding::Failed:
    case JobEnding::FailedWithFile:
        return driver.waitJobEnded(timeoutMs);
    case JobEnding::Stopped:
        driver.click("StartButton");
        return driver.waitJobEnded(timeoutMs);
    case JobEnding::Closed:
        return driver.closeAndRunProgramLoop(timeoutMs) == 0;
    case JobEnding::Killed:
        return false;
    }
    return false;
}

bool endJob(DrivenProgram &program, JobEnding ending, qint64 encoder, int timeoutMs)
{
    switch (ending) {
    case JobEnding::Complete:
    case JobEnding::Failed:
    case JobEnding::FailedWithFile:
        // The program then waits behind its report's box: it is still there.
        return waitProcessGone(encoder, timeoutMs);
    case JobEnding::Stopped:
        program.send(QStringLiteral("start"));
        // The text is compared too, so a job that ended in another way does not pass as stopped.
        return program.waitFor(QStringLiteral("ended"), timeoutMs) ==
               std::optional(QStringLiteral("Converting is stopped by the user"));
    case JobEnding::Closed:
        program.send(QStringLiteral("close"));
        return program.process().waitForFinished(timeoutMs) && program.process().exitCode() == 0;
    case JobEnding::Killed:
        // SIGKILL cannot be caught, so the program gets no chance to tidy up; the wait then
        // confirms that it is gone.
        return ::kill(pid_t(program.pid()), SIGKILL) == 0 &&
               program.process().waitForFinished(timeoutMs);
    }
    return false;
}

} // namespace TestSupport
