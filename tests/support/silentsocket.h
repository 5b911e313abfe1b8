#pragma once

#include <QString>

// A socket that takes connections and never answers, as a frozen bus does: it listens, and nothing
// ever accepts or reads; the kernel completes every connection all the same. Its D-Bus address
// names it, so it stands in for a bus at any of the places a bus may be.
class SilentSocket final
{
    Q_DISABLE_COPY_MOVE(SilentSocket)

public:
    enum class Kind {
        Path,     // a socket in the file system, at the path given
        Abstract, // a name outside the file system, made up for this process
        Tcp,      // a port of 127.0.0.1 the kernel picks
    };

    explicit SilentSocket(Kind kind, const QString &path = {});
    ~SilentSocket();

    bool isListening() const { return m_fd >= 0; }
    // unix:path=…, unix:abstract=… or tcp:host=127.0.0.1,port=…
    QString address() const { return m_address; }

private:
    int m_fd = -1;
    QString m_address;
};
