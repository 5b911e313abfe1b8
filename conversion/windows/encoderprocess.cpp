// The encoder on Windows: hidden and at idle priority, inside a job object of its own that ends
// everything of the run together; asked to finish by a "q" on its standard input, a pipe of ours,
// which FFmpeg reads as a key even there and on which it closes the file it writes.

#include "conversion/encoderprocess.h"

#include "conversion/encoderguard.h"
#include "conversion/windows/guardhandover.h"
#include "conversion/windows/jobobject.h"
#include "conversion/windows/uniquehandle.h"

#include <QProcess>

#include <windows.h>

#include <vector>

namespace {
// What the encoder finds on its standard input before anything else: FFmpeg asks "Overwrite?
// [y/N]" only when a file appeared at the output since the job's own question, and must then be
// told no at once, not wait. Anything else FFmpeg reads there as a key it passes over.
constexpr char AnswerNo[] = "n\n";
} // namespace

struct EncoderProcess::Platform {
    ~Platform()
    {
        if (attributes)
            ::DeleteProcThreadAttributeList(attributes);
    }

    // Ends everything still in it when closed: the encoder never outlives this, nor the program.
    UniqueHandle job;
    // The encoder's end of its standard input, inheritable until it has started; and ours.
    UniqueHandle inputRead;
    UniqueHandle inputWrite;
    // The job the encoder is created in, so that not even its first instruction runs outside it.
    // The list points at the handle above, which must outlive the process's creation.
    std::vector<char> attributeMemory;
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = nullptr;
    HANDLE jobForList = nullptr;
    STARTUPINFOEXW startup{};
};

EncoderProcess::EncoderProcess(QProcess &process)
    : m_process(process), m_platform(std::make_unique<Platform>())
{}

EncoderProcess::~EncoderProcess() = default;

bool EncoderProcess::prepare(EncoderGuard &guard, int, QString &systemMessage)
{
    Platform &p = *m_platform;
    DWORD error = JobObject::create(p.job);
    if (error == ERROR_SUCCESS) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE read = nullptr, write = nullptr;
        if (::CreatePipe(&read, &write, &inherited, 0)) {
            p.inputRead.reset(read);
            p.inputWrite.reset(write);
            // Only the encoder's end goes to the encoder; ours stays ours.
            if (!::SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0))
                error = ::GetLastError();
        } else {
            error = ::GetLastError();
        }
    }
    DWORD written = 0;
    if (error == ERROR_SUCCESS &&
        !::WriteFile(p.inputWrite.get(), AnswerNo, DWORD(sizeof AnswerNo - 1), &written, nullptr))
        error = ::GetLastError();
    if (error != ERROR_SUCCESS) {
        systemMessage = qt_error_string(int(error));
        return false;
    }
    if (!guard.handOver().give(p.job.get(), p.inputWrite.get(), systemMessage))
        return false;

    // Without the attribute list the encoder joins the job right after it has started.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    p.attributeMemory.resize(size);
    auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(p.attributeMemory.data());
    p.jobForList = p.job.get();
    if (size > 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &p.jobForList,
                                        sizeof p.jobForList, nullptr, nullptr))
            p.attributes = list;
        else
            ::DeleteProcThreadAttributeList(list);
    }

    m_process.setCreateProcessArgumentsModifier([&p](QProcess::CreateProcessArguments *args) {
        // Explicit: Qt leaves the flag out when the program itself has a console.
        args->flags |= CREATE_NO_WINDOW | IDLE_PRIORITY_CLASS;
        args->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
        args->startupInfo->hStdInput = p.inputRead.get();
        if (p.attributes) {
            p.startup.StartupInfo = *args->startupInfo;
            p.startup.StartupInfo.cb = sizeof p.startup;
            p.startup.lpAttributeList = p.attributes;
            args->startupInfo = &p.startup.StartupInfo;
            args->flags |= EXTENDED_STARTUPINFO_PRESENT;
        }
    });
    return true;
}

void EncoderProcess::started()
{
    Platform &p = *m_platform;
    p.inputRead.reset();
    if (p.attributes) {
        ::DeleteProcThreadAttributeList(p.attributes);
        p.attributes = nullptr;
    }
    if (m_process.processId() > 0)
        JobObject::ensureMember(p.job.get(), DWORD(m_process.processId()));
}

bool EncoderProcess::setUpFailed(QString &) const
{
    // Everything that can fail is done before the encoder starts (prepare()).
    return false;
}

void EncoderProcess::askToFinish()
{
    Platform &p = *m_platform;
    if (!p.job)
        return;
    // At idle priority the encoder may get no processor time on a busy machine; it must be able
    // to close its file within the grace.
    JobObject::raiseToNormalPriority(p.job.get());
    DWORD written = 0;
    ::WriteFile(p.inputWrite.get(), "q", 1, &written, nullptr);
}

void EncoderProcess::end()
{
    if (m_platform->job)
        ::TerminateJobObject(m_platform->job.get(), JobObject::ForcedExitCode);
    else if (m_process.state() != QProcess::NotRunning)
        m_process.kill();
}

bool EncoderProcess::groupRuns() const
{
    return m_platform->job && JobObject::activeProcesses(m_platform->job.get()) > 0;
}
