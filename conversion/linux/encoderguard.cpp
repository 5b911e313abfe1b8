// The guard on Linux as the program holds it: forked from the program (its own side is
// conversion/linux/guardprocess.cpp), told about the job on a connection that only the program
// holds, so that it sees the program go as that connection's end.

#include "conversion/encoderguard.h"

#include "conversion/guardprotocol.h"
#include "conversion/linux/asideplatform.h"
#include "conversion/linux/guardhandover.h"
#include "conversion/linux/guardplatform.h"
#include "conversion/linux/guardprocess.h"
#include "conversion/runlog.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace {

using namespace GuardProtocol;
using GuardProcess::MaxName;
using GuardProcess::nowMs;
using GuardProcess::receiveAll;
using GuardProcess::sendAll;

// The guard as the Linux program names it in a reason.
QString guardName()
{
    return QStringLiteral("The encoder's guard");
}

// Forks the guard: the program's end of the connection and the guard's process id, or false with
// the system's reason.
bool launch(int graceMs, int &channel, pid_t &pid, QString &systemMessage)
{
    int ends[2];
    // Close-on-exec: the encoder and anything else the program starts must never hold the
    // program's end, or the guard would not see the program go.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        systemMessage = qt_error_string(errno);
        return false;
    }
    // Unlike fork(), _Fork() runs no handlers, which may wait on locks of the program's threads.
    pid = ::_Fork();
    if (pid == 0)
        GuardProcess::becomeGuard(ends[1], graceMs);
    const int forkError = errno;
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        systemMessage = qt_error_string(forkError);
        return false;
    }
    ::setpgid(pid, pid);
    channel = ends[0];
    return true;
}

// Reads the guard's first word once the connection is readable: true when it says it is ready,
// or false with the system's reason.
bool readAnswer(int channel, QString &systemMessage)
{
    Numbered message;
    if (!receiveAll(channel, message, sizeof message)) {
        systemMessage = guardName() + QStringLiteral(" ended before it was ready");
        return false;
    }
    if (message[0] != Ready) {
        systemMessage = qt_error_string(message[0] == Failed ? int(numberIn(message)) : EPROTO);
        return false;
    }
    return true;
}

// Waits on the caller's thread for the guard's first word.
bool awaitReady(int channel, QString &systemMessage)
{
    pollfd answer{channel, POLLIN, 0};
    const long long deadline = nowMs() + EncoderGuard::readyTimeoutMs();
    int ready;
    while ((ready = ::poll(&answer, 1, int(qMax(0LL, deadline - nowMs())))) < 0 && errno == EINTR) {
    }
    if (ready < 0) {
        systemMessage = qt_error_string(errno);
        return false;
    }
    if (ready == 0) {
        systemMessage = EncoderGuard::notAnsweredMessage(guardName());
        return false;
    }
    return readAnswer(channel, systemMessage);
}

// A guard that never got ready: killed, it ends at once and is reaped here.
void endUnready(int channel, pid_t pid)
{
    ::close(channel);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

EncoderGuard::EncoderGuard() : m_platform(std::make_unique<Platform>()) {}

EncoderGuard::~EncoderGuard()
{
    release();
    m_platform->reapEnded();
}

bool EncoderGuard::isReady() const
{
    return m_platform->channel >= 0 && !m_platform->starting;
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
    m_platform->reapEnded();
    if (isReady())
        return true;
    release();
    int channel = -1;
    pid_t pid = 0;
    if (!launch(graceMs, channel, pid, systemMessage))
        return false;
    if (!awaitReady(channel, systemMessage)) {
        endUnready(channel, pid);
        return false;
    }
    m_platform->channel = channel;
    m_platform->pid = pid;
    m_platform->watchForLoss();
    return true;
}

void EncoderGuard::start(int graceMs, ReadyReport ready)
{
    m_platform->reapEnded();
    release();
    Platform &platform = *m_platform;
    platform.ready = std::move(ready);
    platform.starting = true;
    platform.answerTimer = std::make_unique<QTimer>();
    platform.answerTimer->setSingleShot(true);
    int channel = -1;
    pid_t pid = 0;
    QString systemMessage;
    if (!launch(graceMs, channel, pid, systemMessage)) {
        // Told from the event loop all the same, as every other answer is.
        QObject::connect(platform.answerTimer.get(), &QTimer::timeout, platform.answerTimer.get(),
                         [&platform, systemMessage] { platform.answered(false, systemMessage); });
        platform.answerTimer->start(0);
        return;
    }
    platform.channel = channel;
    platform.pid = pid;
    platform.answerWatch = std::make_unique<QSocketNotifier>(channel, QSocketNotifier::Read);
    QObject::connect(platform.answerWatch.get(), &QSocketNotifier::activated,
                     platform.answerWatch.get(), [&platform] {
                         QString message;
                         const bool ok = readAnswer(platform.channel, message);
                         platform.answered(ok, message);
                     });
    QObject::connect(
        platform.answerTimer.get(), &QTimer::timeout, platform.answerTimer.get(), [&platform] {
            qCWarning(lcRun) << "the encoder's guard" << platform.pid << "did not answer";
            platform.answered(false, notAnsweredMessage(guardName()));
        });
    platform.answerTimer->start(readyTimeoutMs());
}

void EncoderGuard::Platform::answered(bool ok, const QString &systemMessage)
{
    // The watches go later, for this is one of their calls; silent from now on.
    if (answerWatch) {
        answerWatch->setEnabled(false);
        answerWatch.release()->deleteLater();
    }
    if (answerTimer) {
        answerTimer->stop();
        answerTimer.release()->deleteLater();
    }
    starting = false;
    if (!ok && channel >= 0) {
        endUnready(channel, pid_t(pid));
        channel = -1;
        pid = 0;
    }
    if (ok)
        watchForLoss();
    // Last, for the one told may release or start this guard again.
    if (const ReadyReport told = std::exchange(ready, nullptr))
        told(ok, systemMessage);
}

void EncoderGuard::Platform::watchForLoss()
{
    // The guard says nothing more until the program releases it: the connection readable now
    // means it has ended.
    lostWatch = std::make_unique<QSocketNotifier>(channel, QSocketNotifier::Read);
    QObject::connect(lostWatch.get(), &QSocketNotifier::activated, lostWatch.get(), [this] {
        char peeked = 0;
        const ssize_t got = ::recv(channel, &peeked, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        lostWatch->setEnabled(false);
        qCWarning(lcRun) << "the encoder's guard" << pid << "ended during the job";
        // From the event loop, and not at all once the guard is released.
        QTimer::singleShot(0, lostWatch.get(), [this] {
            if (lost)
                lost();
        });
    });
}

bool EncoderGuard::Platform::send(const QByteArray &message)
{
    return channel >= 0 && sendAll(channel, message.constData(), size_t(message.size()));
}

namespace {
QByteArray withName(char word, const QByteArray &prefix, const QString &name)
{
    const QByteArray encoded = QFile::encodeName(name);
    const auto length = quint32(encoded.size());
    QByteArray message(1, word);
    message.append(prefix);
    message.append(reinterpret_cast<const char *>(&length), sizeof length);
    message.append(encoded);
    return message;
}

QByteArray bytesOf(const AsideFiles::Identity &identity)
{
    return QByteArray(reinterpret_cast<const char *>(&identity), sizeof identity);
}

bool fitsName(const QString &name)
{
    const qsizetype length = QFile::encodeName(name).size();
    return length > 0 && length <= qsizetype(MaxName);
}
} // namespace

bool EncoderGuard::Platform::sendWithDescriptor(const QByteArray &message, int fd)
{
    if (channel < 0 || message.isEmpty())
        return false;
    // The descriptor goes with the whole message, in one call: a program that dies at any moment
    // has told the guard all of it or nothing, never a file without its identity.
    iovec part{const_cast<char *>(message.constData()), size_t(message.size())};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr *rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    ssize_t sent;
    while ((sent = ::sendmsg(channel, &header, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    // A stream may take a message in parts; what it did not take follows plainly.
    return sent > 0 && sendAll(channel, message.constData() + sent, size_t(message.size() - sent));
}

bool EncoderGuard::watchFolder(const AsideFiles::Folder &folder, const QString &outputName)
{
    return fitsName(outputName) &&
           m_platform->sendWithDescriptor(withName(Folder, {}, outputName), folder.platform().fd);
}

bool EncoderGuard::expectAside(const QString &hiddenName, const AsideFiles::Identity &identity)
{
    return fitsName(hiddenName) && m_platform->send(withName(Aside, bytesOf(identity), hiddenName));
}

void EncoderGuard::forgetAside()
{
    m_platform->send(QByteArray(1, NoAside));
}

bool EncoderGuard::expectNewFile(const AsideFiles::NewFile &file)
{
    return m_platform->sendWithDescriptor(QByteArray(1, NewFile) + bytesOf(file.identity()),
                                          file.inheritedDescriptor());
}

void EncoderGuard::onLost(std::function<void()> lost)
{
    m_platform->lost = std::move(lost);
}

EncoderGuard::HandOver EncoderGuard::handOver()
{
    return HandOver(m_platform->channel);
}

int EncoderGuard::HandOver::encoderJoins() const
{
    if (m_channel < 0)
        return EBADF;
    return GuardProcess::sendNumbered(m_channel, Encoder, std::uint32_t(::getpid())) ? 0 : errno;
}

void EncoderGuard::release()
{
    if (m_platform->starting) {
        // Ended before it was ready: it knows nothing of the job, and nothing is told.
        m_platform->ready = nullptr;
        m_platform->answerWatch.reset();
        m_platform->answerTimer.reset();
        m_platform->starting = false;
        if (m_platform->channel >= 0)
            endUnready(std::exchange(m_platform->channel, -1), pid_t(m_platform->pid));
        m_platform->pid = 0;
        return;
    }
    if (!isReady())
        return;
    m_platform->lostWatch.reset();
    m_platform->send(QByteArray(1, Released));
    ::close(m_platform->channel);
    m_platform->channel = -1;
    // It ends at once; should it not have yet, a later look reaps it.
    m_platform->unreaped.append(std::exchange(m_platform->pid, 0));
    m_platform->reapEnded();
}

void EncoderGuard::Platform::reapEnded()
{
    unreaped.removeIf([](qint64 pid) {
        const pid_t reaped = ::waitpid(pid_t(pid), nullptr, WNOHANG);
        return reaped != 0 && !(reaped < 0 && errno == EINTR);
    });
}
