#pragma once

#include "ui/desktop/jobondesktop.h"

#include <QList>
#include <QString>
#include <QStringList>

// Stands in for the platform's desktop in the window's tests: keeps every fact the window told it,
// in order, and asks for the window or for attention when the test says so. Nothing reaches a
// task bar, a power manager or a notification area, on either platform.
class RecordingDesktop final : public JobOnDesktop
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingDesktop)

public:
    struct Progress {
        qint64 position = 0;
        qint64 duration = 0;
        friend bool operator==(const Progress &, const Progress &) = default;
    };

    explicit RecordingDesktop(QObject *parent = nullptr) : JobOnDesktop(parent) {}
    ~RecordingDesktop() override;

    void encoderStarted(const QString &inputPath) override;
    void showProgress(qint64 position, qint64 duration) override;
    void jobEnded(const Ending &ending) override;

    // What the window told, one word a fact in the order told: "started", "progress", "ended".
    const QStringList &told() const { return m_told; }
    // The inputs of the encoders started, the progress and the endings, each in order.
    const QStringList &startedInputs() const { return m_startedInputs; }
    const QList<Progress> &progress() const { return m_progress; }
    const QList<Ending> &endings() const { return m_endings; }
    void clear();

    // As the user's click on an announcement does.
    void askForWindow() { emit windowWanted(); }
    // As an unseen ending does.
    void askForAttention() { emit attentionWanted(); }

private:
    QStringList m_told;
    QStringList m_startedInputs;
    QList<Progress> m_progress;
    QList<Ending> m_endings;
};
