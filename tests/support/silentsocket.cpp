/*
 * Opens a listening stream socket on loopback TCP or in the Unix domain and builds the D-Bus
 * address that leads to it. The constructor does all the work; if a step fails, m_fd is -1 and the
 * address stays empty. The destructor closes the descriptor and, for a socket in the file system,
 * removes its file.
 */
#include "support/silentsocket.h"

#include <QFile>
#include <QUrl>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

SilentSocket::SilentSocket(Kind kind, const QString &path)
{
    // Together with the process id, this keeps abstract names apart within a process and between
    // processes.
    static std::atomic<int> count = 0;
    if (kind == Kind::Tcp) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Port 0 lets the kernel pick a free one; getsockname() then writes the chosen port into
        // address.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_fd, 64) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_address = QStringLiteral("tcp:host=127.0.0.1,port=%1").arg(ntohs(address.sin_port));
        return;
    }

    const QByteArray name = kind == Kind::Path
                                ? QFile::encodeName(path)
                                : QByteArray("/vantrel/silent-") + QByteArray::number(::getpid()) +
                                      '-' + QByteArray::number(++count);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves room for the zero byte before an abstract name or after a path.
    if (name.size() >= qsizetype(sizeof address.sun_path) - 1)
        return;
    // An abstract name begins with a zero byte, which the zeroed address already holds, and its
    // length must end with the name, since further zeros would belong to it. A path starts at 0
    // and counts its terminating zero.
    const qsizetype offset = kind == Kind::Abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, name.constData(), size_t(name.size()));
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + name.size() +
                                  (kind == Kind::Abstract ? 0 : 1));
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(m_fd, 64) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_address = kind == Kind::Abstract
                    ? QStringLiteral("unix:abstract=") + QString::fromUtf8(name)
                    : QStringLiteral("unix:path=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

SilentSocket::~SilentSocket()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    // Closing does not remove the file. The 10 skips "unix:path=", and the rest is decoded because
    // the constructor percent-encoded it.
    if (m_address.startsWith(u"unix:path="))
        QFile::remove(QUrl::fromPercentEncoding(m_address.mid(10).toUtf8()));
}
