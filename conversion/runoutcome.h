#pragma once

#include <QMetaType>
#include <QString>

// How one run of the encoder ended: one of its endings, with what that ending tells.
struct RunOutcome {
    enum class Ending {
        Succeeded,        // ended by itself with exit code 0
        ExitedWithError,  // ended by itself with another code: exitCode
        Crashed,          // ended by a signal the run did not send: crashSignal
        KilledAfterGrace, // asked to finish, it did not within the grace and was ended by force
        FailedToStart,    // never ran: systemMessage says why
    };

    Ending ending = Ending::FailedToStart;
    int exitCode = 0;    // ExitedWithError
    int crashSignal = 0; // Crashed and KilledAfterGrace, where the platform has signals
    QString systemMessage{};
    QString reasonLine{}; // the encoder's last line that says what went wrong
    // How much of the input there was and how much the encoder got through, as its text told it
    // (-1 unknown).
    qint64 inputDurationMs = -1;
    qint64 encodedMs = -1;

    static RunOutcome succeeded() { return {Ending::Succeeded}; }
    static RunOutcome exited(int exitCode) { return {Ending::ExitedWithError, exitCode}; }
    static RunOutcome crashed(int signal) { return {Ending::Crashed, 0, signal}; }
    static RunOutcome killed(int signal) { return {Ending::KilledAfterGrace, 0, signal}; }
    static RunOutcome notStarted(const QString &systemMessage)
    {
        return {Ending::FailedToStart, 0, 0, systemMessage};
    }
};

// Runs hand outcomes on through queued signals, and tests through tables and signal spies.
Q_DECLARE_METATYPE(RunOutcome)
