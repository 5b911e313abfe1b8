#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class DesktopBus;

// Stand-ins for the desktop's services on a private bus, answering as the real ones do: the
// portal's Inhibit, logind's Inhibit, a notification server and a file manager. Each has a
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
    // The connection's own name on the bus, which the messages it sends carry.
    QString uniqueName() const { return m_bus.baseService(); }
    // Waits until every call that caller made before this moment has been taken: a bus delivers
    // the messages of one connection in order.
    bool drain(const QDBusConnection &caller, int timeoutMs = 10000) const;
    // Waits until the bus has passed on every signal this service sent before this moment: a bus
    // takes one connection's messages in order, and routes each as it takes it. Signals sent
    // from two connections then arrive in the order of their flushes.
    bool flush();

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

// org.freedesktop.Notifications, with the actions a user clicks.
class FakeNotifications final : public FakeService
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; // the id the server answered with
    };

    explicit FakeNotifications(const QString &busAddress);

    const QList<Notification> &notifications() const { return m_notifications; }
    // What GetCapabilities answers; "actions" and "body" unless set.
    void setCapabilities(const QStringList &capabilities) { m_capabilities = capabilities; }
    // How often GetCapabilities was asked: a client asks before it notifies.
    int capabilityQuestions() const { return m_capabilityQuestions; }
    // A click on one of a notification's actions: the desktop's activation token first, then
    // the action, as servers of version 1.2 of the notifications protocol send them.
    void invoke(uint id, const QString &action, const QString &activationToken);
    // One of the server's signals, times over: ActionInvoked and ActivationToken with text,
    // NotificationClosed as dismissed by the user.
    void send(const QString &member, uint id, const QString &text = {}, int times = 1);

public slots:
    Q_SCRIPTABLE uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                             const QString &summary, const QString &body,
                             const QStringList &actions, const QVariantMap &hints,
                             int expireTimeout);
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE QString GetServerInformation(QString &vendor, QString &version,
                                              QString &protocolVersion);
    Q_SCRIPTABLE void CloseNotification(uint id);

private:
    QList<Notification> m_notifications;
    QStringList m_capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    int m_capabilityQuestions = 0;
    uint m_lastId = 0;
};

// Another program on the same bus that sends the notification server's signals as the server
// would, from a connection of its own that owns no name.
class ForgedNotifications final : public FakeService
{
    Q_OBJECT

public:
    explicit ForgedNotifications(const QString &busAddress);
    // As FakeNotifications::send.
    void send(const QString &member, uint id, const QString &text = {}, int times = 1);
};

// org.freedesktop.FileManager1: ShowItems (a file, selected in its folder) and ShowFolders.
class FakeFileManager final : public FakeService
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    struct Shown {
        QString method;
        QStringList uris;
        QString startupId;
    };

    explicit FakeFileManager(const QString &busAddress);
    const QList<Shown> &shown() const { return m_shown; }

public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &startupId);
    Q_SCRIPTABLE void ShowFolders(const QStringList &uris, const QString &startupId);

private:
    QList<Shown> m_shown;
};
