#pragma once

#include "conversion/encoderguard.h"

#include <QByteArray>
#include <QList>
#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>

// The guard on Linux as the program holds it: its end of the connection and the guard's process.
struct EncoderGuard::Platform {
    bool send(const QByteArray &message);
    // The message with a descriptor of the program's that the guard receives a copy of.
    bool sendWithDescriptor(const QByteArray &message, int fd);
    void reapEnded();
    // The starting guard's first word, or the want of it: it is ready, or it is ended.
    void answered(bool ok, const QString &systemMessage);
    // From now on, until the guard is released, its end is told to lost.
    void watchForLoss();

    // The connection the encoder's child reports on (see HandOver); -1 without a guard.
    int channel = -1;
    qint64 pid = 0;
    // Guards released but not yet reaped; they end at once, and are reaped by the next look.
    QList<qint64> unreaped;
    // While the guard starts: the watch for its first word, the time it has, whom to tell.
    bool starting = false;
    std::unique_ptr<QSocketNotifier> answerWatch;
    std::unique_ptr<QTimer> answerTimer;
    ReadyReport ready;
    // Watches for the guard's end while it is ready, and what to call then.
    std::unique_ptr<QSocketNotifier> lostWatch;
    std::function<void()> lost;
};
