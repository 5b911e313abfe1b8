/*
 * Appends each call to the ordered list of words and its details to a list of their own, so tests
 * can check order and content separately.
 */
#include "support/recordingdesktop.h"

RecordingDesktop::~RecordingDesktop() = default;

void RecordingDesktop::encoderStarted(const QString &inputPath)
{
    m_told << QStringLiteral("started");
    m_startedInputs << inputPath;
}

void RecordingDesktop::showProgress(qint64 position, qint64 duration)
{
    m_told << QStringLiteral("progress");
    m_progress << Progress{position, duration};
}

void RecordingDesktop::jobEnded(const Ending &ending)
{
    m_told << QStringLiteral("ended");
    m_endings << ending;
}

// Empties all four lists together, so the words and their details keep matching.
void RecordingDesktop::clear()
{
    m_told.clear();
    m_startedInputs.clear();
    m_progress.clear();
    m_endings.clear();
}
