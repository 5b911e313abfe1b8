#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// The whole program as a process of its own, steered through its test hook
// (tests/driver/programhook.cpp): commands go to its standard input, reports come back as lines.
class DrivenProgram final
{
    Q_DISABLE_COPY_MOVE(DrivenProgram)

public:
    explicit DrivenProgram(const QString &path);
    // A program still running is killed.
    ~DrivenProgram();

    bool start();
    void send(const QString &command);
    // Types the two paths and presses Start, as a user would.
    void sendJob(const QString &input, const QString &output);
    // Starts the program and, once its window is shown, the job; returns the encoder's process
    // id, or 0.
    qint64 startJob(const QString &input, const QString &output);
    // Waits for the next report that begins with word and returns the rest of its line; earlier
    // reports are passed over. None when the program ends or the time runs out first.
    std::optional<QString> waitFor(const QString &word, int timeoutMs);

    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

    // This process's environment with folder first on the PATH, so that a program started with
    // it finds its encoder there.
    static QProcessEnvironment withFolderFirstOnPath(const QString &folder);

private:
    void takeLines();

    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
};
