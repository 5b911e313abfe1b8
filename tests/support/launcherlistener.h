#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusMessage;

// Hears com.canonical.Unity.LauncherEntry.Update on a bus, from any sender and any object path,
// as a dock does.
class LauncherListener final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LauncherListener)

public:
    struct Update {
        QString path;
        QString signature;
        QString uri;
        QVariantMap properties;

        bool visible() const;
        double progress() const;
    };

    explicit LauncherListener(const QString &busAddress);
    ~LauncherListener() override;

    // True once the bus has taken the subscription: a signal sent after this is heard.
    bool isListening() const { return m_listening; }
    const QList<Update> &updates() const { return m_updates; }

    // Sends a marker on the given connection and waits until it is heard. Messages of one
    // connection arrive in order, so whatever that connection sent before has been heard too.
    bool drain(QDBusConnection sender, int timeoutMs = 5000);

private slots:
    void take(const QDBusMessage &message);
    void takeMarker();

private:
    QDBusConnection m_bus;
    bool m_listening = false;
    QList<Update> m_updates;
    int m_markers = 0;
};
