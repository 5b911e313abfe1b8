// The guard on Windows: a small program of ours beside this one (vantrel-encoder-guard.exe),
// outside the encoder's job, told about the job on a pipe that only this program writes to. Every
// system closes a process's handles when it ends, however it ends, so the guard sees the program
// go as the end of that pipe.

#include "conversion/encoderguard.h"

#include "conversion/windows/guardplatform.h"
#include "conversion/windows/guardwords.h"
#include "conversion/windows/longpath.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
// How long the program waits for the guard's first word. A guard does a handful of system calls
// before it says it; only a machine that has stopped would take this long.
constexpr int ReadyTimeoutMs = 10000;
constexpr unsigned long ReadyPollMs = 5;

QString systemError(DWORD error = ::GetLastError())
{
    return qt_error_string(int(error));
}

// A pipe whose one end the child inherits and whose other end stays the program's alone.
bool makePipe(UniqueHandle &read, UniqueHandle &write, bool childReads)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE r = nullptr, w = nullptr;
    if (!::CreatePipe(&r, &w, &inherited, 0))
        return false;
    read.reset(r);
    write.reset(w);
    return ::SetHandleInformation(childReads ? w : r, HANDLE_FLAG_INHERIT, 0);
}

// Starts the guard with exactly the two pipe ends as its standard input and output; it inherits
// nothing else of the program, above all not the program's end of either pipe.
bool startGuard(int graceMs, HANDLE input, HANDLE output, PROCESS_INFORMATION &started)
{
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QString::fromWCharArray(GuardWords::FileName));
    std::wstring commandLine =
        L'"' + QDir::toNativeSeparators(program).toStdWString() + L"\" " + std::to_wstring(graceMs);
    HANDLE inherited[] = {input, output};
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> memory(size);
    auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory.data());
    const bool listed = size > 0 && ::InitializeProcThreadAttributeList(list, 1, 0, &size);
    const bool limited =
        listed && ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                              sizeof inherited, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.lpAttributeList = limited ? list : nullptr;
    DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                  (limited ? EXTENDED_STARTUPINFO_PRESENT : 0);
    // Out of any job the program itself was started in, where that job allows it, so that nothing
    // that ends the program's job ends the guard before it has done its part.
    bool made = false;
    for (const DWORD breakaway : {DWORD(CREATE_BREAKAWAY_FROM_JOB), DWORD(0)}) {
        made =
            ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags | breakaway,
                             nullptr, nullptr, &startup.StartupInfo, &started);
        if (made || ::GetLastError() != ERROR_ACCESS_DENIED)
            break;
    }
    const DWORD error = ::GetLastError();
    if (listed)
        ::DeleteProcThreadAttributeList(list);
    ::SetLastError(error);
    return made;
}

// Waits for the guard's first word: true when it is ready, or false with the system's reason.
bool awaitReady(HANDLE answers, QString &systemMessage)
{
    char message[1 + sizeof(std::uint32_t)];
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        DWORD available = 0;
        // The pipe breaks once the guard has ended, however, since the program holds no writing
        // end of it.
        if (!::PeekNamedPipe(answers, nullptr, 0, nullptr, &available, nullptr)) {
            systemMessage = QStringLiteral("The encoder's guard ended before it was ready");
            return false;
        }
        if (available >= sizeof message)
            break;
        if (waited.elapsed() >= ReadyTimeoutMs) {
            systemMessage = systemError(WAIT_TIMEOUT);
            return false;
        }
        QThread::msleep(ReadyPollMs);
    }
    DWORD read = 0;
    if (!::ReadFile(answers, message, sizeof message, &read, nullptr) || read != sizeof message) {
        systemMessage = systemError();
        return false;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, message + 1, sizeof value);
    if (message[0] != GuardWords::Ready) {
        systemMessage = systemError(message[0] == GuardWords::Failed ? value : ERROR_INVALID_DATA);
        return false;
    }
    return true;
}

} // namespace

EncoderGuard::EncoderGuard() : m_platform(std::make_unique<Platform>()) {}

EncoderGuard::~EncoderGuard()
{
    release();
}

bool EncoderGuard::isReady() const
{
    return bool(m_platform->commands);
}

qint64 EncoderGuard::processId() const
{
    return m_platform->pid;
}

bool EncoderGuard::make(int graceMs, QString &systemMessage)
{
    if (isReady())
        return true;
    UniqueHandle commandsRead, commandsWrite, answersRead, answersWrite;
    if (!makePipe(commandsRead, commandsWrite, true) ||
        !makePipe(answersRead, answersWrite, false)) {
        systemMessage = systemError();
        return false;
    }
    PROCESS_INFORMATION started{};
    if (!startGuard(graceMs, commandsRead.get(), answersWrite.get(), started)) {
        systemMessage = systemError();
        return false;
    }
    ::CloseHandle(started.hThread);
    UniqueHandle process(started.hProcess);
    // The guard's ends are the guard's alone now: it sees the program go when the last writer of
    // its input, the program, closes it.
    commandsRead.reset();
    answersWrite.reset();
    if (!awaitReady(answersRead.get(), systemMessage)) {
        ::TerminateProcess(process.get(), 1);
        return false;
    }
    m_platform->commands = std::move(commandsWrite);
    m_platform->process = std::move(process);
    m_platform->pid = started.dwProcessId;
    m_platform->watchForLoss();
    return true;
}

void EncoderGuard::onLost(std::function<void()> lost)
{
    m_platform->lost = std::move(lost);
    m_platform->watchForLoss();
}

void EncoderGuard::Platform::watchForLoss()
{
    if (endWatch || !lost || !commands)
        return;
    // The process handle is signalled when the guard ends, however it ends; a released guard's
    // watch is gone before its end, so only a guard that was killed is reported.
    endWatch = std::make_unique<QWinEventNotifier>(process.get());
    QObject::connect(endWatch.get(), &QWinEventNotifier::activated, endWatch.get(), [this] {
        endWatch->setEnabled(false);
        // Told from a call of its own, as the one told may end this guard, watch and all; a guard
        // released or destroyed by then is gone on purpose and tells nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, watch = QPointer<QWinEventNotifier>(endWatch.get())] {
                if (watch && commands && lost)
                    std::exchange(lost, nullptr)();
            },
            Qt::QueuedConnection);
    });
}

bool EncoderGuard::Platform::send(const void *data, qsizetype size)
{
    const char *at = static_cast<const char *>(data);
    while (commands && size > 0) {
        DWORD written = 0;
        if (!::WriteFile(commands.get(), at, DWORD(size), &written, nullptr) || written == 0)
            return false;
        at += written;
        size -= written;
    }
    return commands && size == 0;
}

bool EncoderGuard::Platform::handOver(HANDLE job, HANDLE encoderInput, QString &systemMessage)
{
    if (!commands) {
        systemMessage = QStringLiteral("The encoder's guard is gone");
        return false;
    }
    const HANDLE self = ::GetCurrentProcess();
    HANDLE guardsJob = nullptr, guardsInput = nullptr;
    if (!::DuplicateHandle(self, job, process.get(), &guardsJob, 0, FALSE, DUPLICATE_SAME_ACCESS) ||
        !::DuplicateHandle(self, encoderInput, process.get(), &guardsInput, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        systemMessage = systemError();
        return false;
    }
    GuardWords::EncoderHandles handles;
    handles.job = quint64(quintptr(guardsJob));
    handles.input = quint64(quintptr(guardsInput));
    char message[1 + sizeof handles];
    message[0] = GuardWords::Encoder;
    std::memcpy(message + 1, &handles, sizeof handles);
    if (!send(message, sizeof message)) {
        systemMessage = systemError();
        return false;
    }
    return true;
}

bool EncoderGuard::watchFolder(const AsideFiles::Folder &folder, const QString &outputName)
{
    m_platform->folder = folder.currentPath();
    m_platform->outputName = outputName;
    return isReady();
}

bool EncoderGuard::expectAside(const QString &hiddenName, const AsideFiles::Identity &identity)
{
    const std::wstring outputPath = longPath(m_platform->folder + m_platform->outputName);
    const std::wstring asidePath = longPath(m_platform->folder + hiddenName);
    if (outputPath.empty() || asidePath.empty() || outputPath.size() > GuardWords::MaxPath ||
        asidePath.size() > GuardWords::MaxPath)
        return false;
    GuardWords::AsideHeader header;
    header.volume = identity.device;
    header.index = identity.inode;
    header.outputLength = std::uint32_t(outputPath.size());
    header.asideLength = std::uint32_t(asidePath.size());
    QByteArray message(1, GuardWords::Aside);
    message.append(reinterpret_cast<const char *>(&header), sizeof header);
    message.append(reinterpret_cast<const char *>(outputPath.data()),
                   qsizetype(outputPath.size() * sizeof(wchar_t)));
    message.append(reinterpret_cast<const char *>(asidePath.data()),
                   qsizetype(asidePath.size() * sizeof(wchar_t)));
    return m_platform->send(message.constData(), message.size());
}

bool EncoderGuard::expectNewFile(const AsideFiles::NewFile &file)
{
    GuardWords::NewFileHeader header;
    header.volume = file.identity().device;
    header.index = file.identity().inode;
    char message[1 + sizeof header];
    message[0] = GuardWords::NewFile;
    std::memcpy(message + 1, &header, sizeof header);
    return m_platform->send(message, sizeof message);
}

void EncoderGuard::forgetAside()
{
    const char word = GuardWords::NoAside;
    m_platform->send(&word, 1);
}

void EncoderGuard::release()
{
    if (!isReady())
        return;
    // Its end from now on is the one asked for.
    m_platform->endWatch.reset();
    const char word = GuardWords::Released;
    m_platform->send(&word, 1);
    m_platform->commands.reset();
    // It ends at once, and the system keeps no zombie of it.
    m_platform->process.reset();
    m_platform->pid = 0;
}
