#pragma once

#include "conversion/aviprobe.h"
#include "conversion/convertstate.h"
#include "conversion/runoutcome.h"

#include <QString>

#include <optional>

// What a conversion job concludes at each step, as plain rules: the window reads its controls,
// asks these, shows what they say and runs what they decide.
namespace JobRules {

// The status line: StatusLabel's caption and status bar panel 2, always written together.
struct StatusPair {
    QString label;
    QString panel;
    friend bool operator==(const StatusPair &, const StatusPair &) = default;
};

// A modal dialog with the single button OK.
struct Dialog {
    enum class Kind { Error, Information, CaptionedBox };
    Kind kind = Kind::Error;
    QString caption; // only a captioned box has one of its own
    QString text;
    friend bool operator==(const Dialog &, const Dialog &) = default;
};

// What to show when a step of the job ends it: a dialog, then the status pair.
struct Report {
    std::optional<Dialog> dialog;
    StatusPair status;
    friend bool operator==(const Report &, const Report &) = default;
};

// What the Start/Stop button said.
enum class Caption { Start, Stop };

// The last press that stopped a job: the window system's time of that press, and how long the
// window took from taking it to saying "Start" again (none while the job still winds down).
struct StopPress {
    quint64 pressTime = 0;
    std::optional<qint64> windDownMs;
};

// What the button said when a press was made, which is not what it says when the press is handled
// if the window was busy meanwhile: a press made while the stopped job wound down, or the second
// press of a double click on Stop, was aimed at "Stop". pressTime: the window system's time of the
// press, none when no press of the user's made the click.
Caption captionAtPress(Caption now, std::optional<quint64> pressTime,
                       const std::optional<StopPress> &lastStop, int doubleClickMs);

// What a press of the Start/Stop button does. dialogShowing: a window of ours (a file dialog, the
// question, a report) is showing over the main one. atPress: what the button said when the press
// was made.
enum class Press { Ignored, StartsJob, StopsJob };
Press pressEffect(JobStage stage, TConvertState state, bool dialogShowing, Caption atPress);

// Whether a press of either Browse may open its file dialog: only while no job is under way and no
// window of ours is showing over the main one.
bool browseAllowed(JobStage stage, bool dialogShowing);

StatusPair starting();
StatusPair stopped();

// The checks before the window is locked, from the two texts as typed and the file system: either
// the failure to report, or the job's absolute paths and whether to ask before replacing a file.
struct Checked {
    std::optional<Report> failure;
    QString inputPath;
    QString outputPath;
    bool askBeforeReplacing = false;
};
Checked check(const QString &inputText, const QString &outputText);

// The question before an existing output file is replaced.
QString replaceQuestion(const QString &outputPath);

// How a job that has locked the window ends, however it ends: a box while the window is still
// locked, then the window unlocked, then a dialog and the status pair.
struct FinalReport {
    // How the job ended, as the desktop outside the window is told.
    enum class Ending { Complete, Failed, Stopped, NoEncoder };

    std::optional<Dialog> boxWhileLocked{};
    std::optional<Dialog> dialog{};
    StatusPair status{};
    // The status pair is written while the window is still locked, right after the box: an
    // assistive tool then hears the error before the button's "Start".
    bool statusWhileLocked = false;
    // The job counts as stopped before the window is unlocked (unless the window is closing).
    bool stopsJob = false;
    // Whether a new output replaces an old one set aside: only a complete job, or a stopped one
    // whose encoder finished a file that plays, gives the old file up; a failed one brings it
    // back.
    bool keepsNewOutput = false;
    Ending ending = Ending::Stopped;
    // Why a failed job failed, as its report says it.
    QString reason{};
    // What became of the output's files where that broke a promise (and where they are now).
    QString settlementNote{};
    friend bool operator==(const FinalReport &, const FinalReport &) = default;
};

// The job ends early: no encoder, or the output's files cannot be made ready (an old output that
// cannot be moved aside when replacing, a new file that cannot be made).
FinalReport encoderMissing();
FinalReport cannotReplace(const QString &outputPath, const QString &systemMessage, bool replacing);

// Whether the encoder stopped short of the input's end, beyond what valid inputs differ by between
// their container's duration and their streams' (audio priming, the last frame's length, a delayed
// stream). Unknown figures are never short.
bool cutShort(qint64 inputDurationMs, qint64 encodedMs);

// The run has ended: from the state, the run's outcome and what it left at the output path.
FinalReport finalReport(TConvertState state, const RunOutcome &outcome, AviProbe::Verdict newFile);

// Stopped, or the window closed, before the encoder was started (while the guard got ready).
FinalReport stoppedBeforeEncoder();

// The encoder's guard ended during the job, which was stopped for it.
FinalReport guardLost();

// The report once the output's files are settled: where that broke a promise, note says what
// happened and where the files are, and the report tells it.
FinalReport withSettlement(FinalReport report, const QString &note);

} // namespace JobRules
