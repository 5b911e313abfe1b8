#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

class DesktopBus;

// Stand-ins for the desktop's services on a private bus, answering as the real ones do: the
// portal's Inhibit and logind's Inhibit. Each has a
// connection of its own, takes the service's well-known name and keeps what it was asked.

// Waits until the bus has been joined, or found absent; true when joined.
bool joinBus(DesktopBus &bus, int timeoutMs = 10000);

// Whether a process holds either end of the pipe with this inode.
bool holdsPipe(qint64 pid, quint64 inode);

class FakeService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeService)

public:
    ~FakeService() override;

    // The name is taken and the object answers.
    bool isPublished() const { return m_published; }
    // Waits until every call that caller made before this moment has been taken: a bus delivers
    // the messages of one connection in order.
    bool drain(const QDBusConnection &caller, int timeoutMs = 10000) const;

protected:
    FakeService(const QString &busAddress, const QString &service);
    // Puts this object at path (its scriptable slots, under its D-Bus interface) and takes the
    // name; the derived class calls it once it is complete.
    void publish(const QString &path);
    QDBusConnection &bus() { return m_bus; }

private:
    const QString m_service;
    QDBusConnection m_bus;
    QObject *m_syncPoint = nullptr;
    bool m_published = false;
};

// org.freedesktop.portal.Desktop: Inhibit, with a Request object at each handle.
class FakePortal final : public FakeService
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    struct Inhibition {
        QString sender;
        QString window;
        uint flags = 0;
        QVariantMap options;
        QString handle;
        // How it ended: empty while held, "closed" by Request.Close, "left the bus" when the
        // program that asked for it did; "refused" when it never began.
        QString end;
    };

    explicit FakePortal(const QString &busAddress);

    // Every Inhibit is answered with this D-Bus error instead, and noted as refused; empty:
    // inhibit.
    void refuseWith(const QString &errorName) { m_refusal = errorName; }
    const QList<Inhibition> &inhibitions() const { return m_inhibitions; }
    int held() const;

public slots:
    Q_SCRIPTABLE QDBusObjectPath Inhibit(const QString &window, uint flags,
                                         const QVariantMap &options);

private:
    void end(const QString &handle, const QString &how);
    void senderLeft(const QString &sender);

    QList<Inhibition> m_inhibitions;
    QString m_refusal;
};

// org.freedesktop.login1.Manager.Inhibit: the descriptor is the write end of a pipe whose read
// end the fake watches, as logind does; the inhibition ends when every copy is closed.
class FakeLogind final : public FakeService
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    struct Inhibition {
        QString sender;
        QString what;
        QString who;
        QString why;
        QString mode;
        quint64 pipe = 0;      // the pipe's inode
        bool released = false; // also when refused
    };

    explicit FakeLogind(const QString &busAddress);
    ~FakeLogind() override;

    void refuseWith(const QString &errorName) { m_refusal = errorName; }
    const QList<Inhibition> &inhibitions() const { return m_inhibitions; }
    int held() const;

public slots:
    Q_SCRIPTABLE QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who,
                                                 const QString &why, const QString &mode);

private:
    QList<Inhibition> m_inhibitions;
    QList<int> m_readEnds;
    QString m_refusal;
};
