#pragma once

#include <QMetaType>
#include <QString>

// How one run of the encoder ended.
struct RunOutcome {
    bool succeeded = false;     // ended by itself with exit code 0, no stop asked for
    bool failedToStart = false; // systemMessage says why
    bool crashed = false;       // ended by a signal, crashSignal
    int exitCode = 0;           // when it ended by itself
    int crashSignal = 0;
    QString systemMessage;
    QString reasonLine; // the encoder's last line that says what went wrong

    // A run that could not start, for the system's reason.
    static RunOutcome notStarted(const QString &systemMessage)
    {
        RunOutcome outcome;
        outcome.failedToStart = true;
        outcome.systemMessage = systemMessage;
        return outcome;
    }
};

// Runs hand outcomes on through queued signals, and tests through tables and signal spies.
Q_DECLARE_METATYPE(RunOutcome)
