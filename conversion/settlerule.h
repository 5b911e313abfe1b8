#pragma once

#include "conversion/aviprobe.h"

// What becomes of an old output set aside, and of the new file the program made, once a job is
// over: the program asks it when the job ends (OutputFiles::settle), the guard when the program
// has died. The old entry is given up only for a new file that plays and is still at the output's
// name; otherwise it comes back, over the new file only, never over somebody else's, and where it
// cannot come back it is not left hidden. Plain C++ without Qt or allocation: the guard forked on
// Linux and the static guard on Windows decide with it too.
namespace SettleRule {

// A file held open elsewhere (a player, a scanner) is often let go within moments: a step it stops
// is tried again every HeldRetryGapMs for about HeldWaitMs before it counts as failed, by the
// program from its event loop and by the guard in a loop of its own.
constexpr int HeldRetryGapMs = 50;
constexpr int HeldWaitMs = 1000;

// What stands under the hidden name the old entry was to go to.
enum class Hidden {
    Nothing, // nothing of the user's, as far as is known
    Old,     // the user's old entry
    OwnNew,  // the program's own new file, made there and never swapped in
};

struct Facts {
    Hidden hidden = Hidden::Nothing;
    // The new file the program made is still at the output's name.
    bool newAtName = false;
    // What it holds; looked at only while it is at its name.
    AviProbe::Verdict newFile = AviProbe::Verdict::Empty;
    // The run ended complete, or was stopped and had its grace: a new file that plays may stay.
    // Not after a forced end, which leaves no finished file.
    bool mayKeepNew = false;
};

enum class Step {
    Nothing,
    // The program's own file under the hidden name goes; nothing of the user's was moved.
    RemoveOwnAtHidden,
    // Nothing of the user's waits aside: the program's own new file goes, for it stayed empty.
    RemoveEmptyNew,
    // The new file stays: the old entry goes.
    GiveUpOld,
    // The old entry comes back over the new file, or to a free name; where somebody else's entry
    // has the name, it is shown under its hidden name without the leading dot.
    PutBackOld,
};

// Whether the new file stays as the job's output.
bool newFileStays(const Facts &facts);
Step decide(const Facts &facts);

} // namespace SettleRule
