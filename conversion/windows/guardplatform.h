#pragma once

#include "conversion/encoderguard.h"
#include "conversion/windows/uniquehandle.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWinEventNotifier>

#include <functional>
#include <memory>

// The guard on Windows as the program holds it: the pipe it is told things on, and its process.
struct EncoderGuard::Platform {
    // The folder the guard's program is started from; empty, as in the program, for the one
    // beside the program itself. A test points it at a folder without the guard rather than take
    // away the file that every other guarded run in the same folder starts.
    static void setProgramFolder(const QString &folder);

    bool send(const void *data, qsizetype size);

    // Watches the guard's process for its end while it is ready, once someone is to be told.
    void watchForLoss();
    // The starting guard's first word, or the want of it: it is ready, or it is ended.
    void answered(bool ok, const QString &systemMessage);
    // A guard that never got ready: ended, and every handle of it closed.
    void endUnready();

    // The program's end of the pipe; the guard sees it close when the program ends, however.
    UniqueHandle commands;
    // The output's folder and name, as the guard is told them with an old output.
    QString folder;
    QString outputName;
    UniqueHandle process;
    qint64 pid = 0;
    // While the guard starts: the end its first word arrives on, the look for it, since when it
    // has been looked for, and whom to tell.
    bool starting = false;
    UniqueHandle answers;
    std::unique_ptr<QTimer> answerPoll;
    QElapsedTimer waited;
    ReadyReport ready;
    // Told once should the guard end before it is released; the watch on its process for that.
    std::function<void()> lost;
    std::unique_ptr<QWinEventNotifier> endWatch;
};
