// The guard on Windows: a small program of ours beside this one (vantrel-encoder-guard.exe),
// outside the encoder's job, told about the job on a pipe that only this program writes to. Every
// system closes a process's handles when it ends, however it ends, so the guard sees the program
// go as the end of that pipe.

#include "conversion/encoderguard.h"

#include "conversion/guardprotocol.h"
#include "conversion/windows/guardhandover.h"
#include "conversion/windows/guardplatform.h"
#include "conversion/windows/guardwords.h"
#include "conversion/windows/longpath.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {
// How often a starting guard's answer is looked for.
constexpr unsigned long ReadyPollMs = 5;

// Where the guard's program is looked for when not beside this one.
QString &guardFolderOverride()
{
    static QString folder;
    return folder;
}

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
    const QString folder = guardFolderOverride().isEmpty() ? QCoreApplication::applicationDirPath()
                                                           : guardFolderOverride();
    const QString program = QDir(folder).filePath(QString::fromWCharArray(GuardWords::FileName));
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

// The guard as a reason names it: its file, which a user can look for beside the program.
QString guardName()
{
    return QString::fromWCharArray(GuardWords::FileName);
}

// Starts the guard: its process and the program's ends of the two pipes, or false with the
// system's reason.
bool launch(int graceMs, EncoderGuard::Platform &platform, QString &systemMessage)
{
    UniqueHandle commandsRead, commandsWrite, answersRead, answersWrite;
    if (!makePipe(commandsRead, commandsWrite, true) ||
        !makePipe(answersRead, answersWrite, false)) {
        systemMessage = systemError();
        return false;
    }
    PROCESS_INFORMATION started{};
    if (!startGuard(graceMs, commandsRead.get(), answersWrite.get(), started)) {
        systemMessage = QStringLiteral("Cannot start %1: %2").arg(guardName(), systemError());
        return false;
    }
    ::CloseHandle(started.hThread);
    platform.commands = std::move(commandsWrite);
    platform.answers = std::move(answersRead);
    platform.process.reset(started.hProcess);
    platform.pid = started.dwProcessId;
    // The guard's ends are the guard's alone now (they close here): it sees the program go when
    // the last writer of its input, the program, closes it.
    return true;
}

enum class Answer { None, Ready, Refused };

// Looks at the guard's first word without waiting for it.
Answer lookForAnswer(HANDLE answers, QString &systemMessage)
{
    GuardProtocol::Numbered message;
    DWORD available = 0;
    // The pipe breaks once the guard has ended, however, since the program holds no writing end
    // of it.
    if (!::PeekNamedPipe(answers, nullptr, 0, nullptr, &available, nullptr)) {
        systemMessage = guardName() + QStringLiteral(" ended before it was ready");
        return Answer::Refused;
    }
    if (available < sizeof message)
        return Answer::None;
    DWORD read = 0;
    if (!::ReadFile(answers, message, sizeof message, &read, nullptr) || read != sizeof message) {
        systemMessage = systemError();
        return Answer::Refused;
    }
    if (message[0] != GuardProtocol::Ready) {
        systemMessage =
            systemError(message[0] == GuardProtocol::Failed ? GuardProtocol::numberIn(message)
                                                            : ERROR_INVALID_DATA);
        return Answer::Refused;
    }
    return Answer::Ready;
}

} // namespace

void EncoderGuard::Platform::setProgramFolder(const QString &folder)
{
    guardFolderOverride() = folder;
}

EncoderGuard::EncoderGuard() : m_platform(std::make_unique<Platform>()) {}

EncoderGuard::~EncoderGuard()
{
    release();
}

bool EncoderGuard::isReady() const
{
    return bool(m_platform->commands) && !m_platform->starting;
}

bool EncoderGuard::isStarting() const
{
    return m_platform->starting;
}

qint64 EncoderGuard::processId() const
{
    return m_platform->pid;
}

bool EncoderGuard::make(int graceMs, QString &systemMessage)
{
    if (isReady())
        return true;
    release();
    if (!launch(graceMs, *m_platform, systemMessage))
        return false;
    QElapsedTimer waited;
    waited.start();
    Answer answer;
    while ((answer = lookForAnswer(m_platform->answers.get(), systemMessage)) == Answer::None) {
        if (waited.elapsed() >= readyTimeoutMs()) {
            systemMessage = notAnsweredMessage(guardName());
            answer = Answer::Refused;
            break;
        }
        QThread::msleep(ReadyPollMs);
    }
    if (answer != Answer::Ready) {
        m_platform->endUnready();
        return false;
    }
    m_platform->answers.reset();
    m_platform->watchForLoss();
    return true;
}

void EncoderGuard::start(int graceMs, ReadyReport ready)
{
    release();
    Platform &platform = *m_platform;
    platform.ready = std::move(ready);
    platform.starting = true;
    // A pipe without overlapped reads has nothing to wait on: a look every few milliseconds, each
    // of which returns at once, keeps the window's thread free meanwhile.
    platform.answerPoll = std::make_unique<QTimer>();
    QString systemMessage;
    if (!launch(graceMs, platform, systemMessage)) {
        // Told from the event loop all the same, as every other answer is.
        platform.answerPoll->setSingleShot(true);
        QObject::connect(platform.answerPoll.get(), &QTimer::timeout, platform.answerPoll.get(),
                         [&platform, systemMessage] { platform.answered(false, systemMessage); });
        platform.answerPoll->start(0);
        return;
    }
    platform.waited.start();
    QObject::connect(platform.answerPoll.get(), &QTimer::timeout, platform.answerPoll.get(),
                     [&platform] {
                         QString message;
                         const Answer answer = lookForAnswer(platform.answers.get(), message);
                         if (answer != Answer::None) {
                             platform.answered(answer == Answer::Ready, message);
                         } else if (platform.waited.elapsed() >= readyTimeoutMs()) {
                             platform.answered(false, notAnsweredMessage(guardName()));
                         }
                     });
    platform.answerPoll->start(int(ReadyPollMs));
}

void EncoderGuard::Platform::answered(bool ok, const QString &systemMessage)
{
    // The poll goes later, for this is one of its calls; silent from now on.
    answerPoll->stop();
    answerPoll.release()->deleteLater();
    starting = false;
    answers.reset();
    if (ok)
        watchForLoss();
    else
        endUnready();
    // Last, for the one told may release or start this guard again.
    if (const ReadyReport told = std::exchange(ready, nullptr))
        told(ok, systemMessage);
}

void EncoderGuard::Platform::endUnready()
{
    if (process)
        ::TerminateProcess(process.get(), 1);
    answers.reset();
    commands.reset();
    process.reset();
    pid = 0;
}

void EncoderGuard::onLost(std::function<void()> lost)
{
    m_platform->lost = std::move(lost);
    m_platform->watchForLoss();
}

void EncoderGuard::Platform::watchForLoss()
{
    if (endWatch || !lost || !commands || starting)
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

EncoderGuard::HandOver EncoderGuard::handOver()
{
    return HandOver(*m_platform);
}

bool EncoderGuard::HandOver::give(HANDLE job, HANDLE encoderInput, QString &systemMessage) const
{
    const HANDLE process = m_platform.process.get();
    if (!m_platform.commands) {
        systemMessage = QStringLiteral("The encoder's guard is gone");
        return false;
    }
    const HANDLE self = ::GetCurrentProcess();
    HANDLE guardsJob = nullptr, guardsInput = nullptr;
    if (!::DuplicateHandle(self, job, process, &guardsJob, 0, FALSE, DUPLICATE_SAME_ACCESS) ||
        !::DuplicateHandle(self, encoderInput, process, &guardsInput, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        systemMessage = systemError();
        return false;
    }
    GuardWords::EncoderHandles handles;
    handles.job = quint64(quintptr(guardsJob));
    handles.input = quint64(quintptr(guardsInput));
    char message[1 + sizeof handles];
    message[0] = GuardProtocol::Encoder;
    std::memcpy(message + 1, &handles, sizeof handles);
    if (!m_platform.send(message, sizeof message)) {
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
    QByteArray message(1, GuardProtocol::Aside);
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
    message[0] = GuardProtocol::NewFile;
    std::memcpy(message + 1, &header, sizeof header);
    return m_platform->send(message, sizeof message);
}

void EncoderGuard::forgetAside()
{
    const char word = GuardProtocol::NoAside;
    m_platform->send(&word, 1);
}

void EncoderGuard::release()
{
    if (m_platform->starting) {
        // Ended before it was ready: it knows nothing of the job, and nothing is told.
        m_platform->ready = nullptr;
        m_platform->answerPoll.reset();
        m_platform->starting = false;
        m_platform->endUnready();
        return;
    }
    if (!isReady())
        return;
    // Its end from now on is the one asked for.
    m_platform->endWatch.reset();
    const char word = GuardProtocol::Released;
    m_platform->send(&word, 1);
    m_platform->commands.reset();
    // It ends at once, and the system keeps no zombie of it.
    m_platform->process.reset();
    m_platform->pid = 0;
}
