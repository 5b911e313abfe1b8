#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "support/processes.h"

// Our fake encoder (fakeencoder/fakeffmpeg.cpp): its scripts, and the notes it leaves beside its
// input.
namespace TestSupport {

// Writes a script for the fake encoder to path.
void writeFakeScript(const QString &path, const QStringList &lines);
// A script for the fake encoder that announces a duration and then reaches each position, in
// seconds, as FFmpeg's lines say it: firstPauseMs after the duration line, 150 ms before each
// later position. Pieces that arrive together are read as one, and the one the duration is read
// from shows no position, so the positions come one after another.
QStringList progressScript(int duration, const QList<int> &positions, int firstPauseMs = 150);

// The file the fake encoder's "write-output" leaves: a tiny AVI that plays.
QByteArray fakeOutput();

// What the fake encoder noted beside its input.
QStringList fakeArguments(const QString &inputPath);
qint64 fakePid(const QString &inputPath);
// How many times the fake encoder was started on this input.
int fakeRuns(const QString &inputPath);
// The SIGTERMs the fake encoder counted under "count-term", a "term" line each; empty when it
// counted none or was never asked to.
QByteArray fakeTerms(const QString &inputPath);
QString fakeChildFact(const QString &inputPath, const QString &key);
// The fake encoder's own priority at its start, as it noted it.
ProcessPriority reportedPriority(const QString &inputPath);
// Whether the fake encoder found its standard input at its end at its start (the null device), or
// a pipe.
enum class StandardInput { AtEnd, Pipe, Other };
StandardInput reportedStandardInput(const QString &inputPath);
// Whether the fake encoder had a console window of its own; only Windows gives a console program
// one, and the encoder must run without.
bool reportedConsoleWindow(const QString &inputPath);
// The crash status of the fake's "crash": the signal of a segmentation fault, or on Windows the
// exception status of an access violation.
int fakeCrashStatus();

} // namespace TestSupport
