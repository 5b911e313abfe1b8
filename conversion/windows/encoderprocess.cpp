#include "conversion/encoderprocess.h"

#include "conversion/encoderguard.h"

#include <QProcess>

#include <windows.h>

struct EncoderProcess::Platform {
};

EncoderProcess::EncoderProcess(QProcess &process)
    : m_process(process), m_platform(std::make_unique<Platform>())
{}

EncoderProcess::~EncoderProcess() = default;

bool EncoderProcess::prepare(EncoderGuard &, QString &)
{
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_NO_WINDOW | IDLE_PRIORITY_CLASS;
    });
    return true;
}

void EncoderProcess::started() {}

void EncoderProcess::askToFinish()
{
    // The plain wait until a stop that lets FFmpeg finish its file is built here.
    if (m_process.state() != QProcess::NotRunning)
        m_process.terminate();
}

void EncoderProcess::end()
{
    if (m_process.state() != QProcess::NotRunning)
        m_process.kill();
}

bool EncoderProcess::groupRuns() const
{
    return false;
}
