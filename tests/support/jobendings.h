#pragma once

#include <QMetaType>
#include <QStringList>

class DrivenProgram;
class WindowDriver;

namespace TestSupport {

// How a test's job ends: by the encoder (complete, failed), by the user (Stop, the window closed)
// or by force (the whole program killed).
enum class JobEnding { Complete, Failed, FailedWithFile, Stopped, Closed, Killed };

// Whether the user or the test ends the job, rather than the encoder.
bool endedFromOutside(JobEnding ending);

// The fake encoder's script for a job that first plays progress (its progressScript()), pauses
// pauseMs, then ends as ending says: with its output, with FFmpeg's words on a bad input (and,
// with FailedWithFile, a file it began), or running on until the user or the test ends it.
QStringList endingScript(JobEnding ending, const QStringList &progress, int pauseMs = 0);

// Ends the window's running job as ending says (the encoder's endings are waited for); true once
// the job's final step has run. Killed needs a program of its own.
bool endJob(WindowDriver &driver, JobEnding ending, int timeoutMs = 30000);

// The same for the whole program; for Killed, true once it is gone.
bool endJob(DrivenProgram &program, JobEnding ending, qint64 encoder, int timeoutMs = 30000);

} // namespace TestSupport

Q_DECLARE_METATYPE(TestSupport::JobEnding)
