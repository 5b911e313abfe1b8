#pragma once

#include "conversion/aviprobe.h"
#include "conversion/settlerule.h"

#include <cstddef>
#include <cstdint>

// The encoder's guard as both platforms have it: the words between the program and its guard, how
// long each side waits, and what the guard does once the program has gone without its last word.
// Plain C++ without Qt, allocation or locks: on Linux the guard is a child forked from a threaded
// program, on Windows a static program without Qt. A platform gives only its primitives
// (GuardSide): how the words travel, how the run is reached, how the files are looked at and
// moved.
namespace GuardProtocol {

enum Word : char {
    Ready = 'R',    // guard: ready, then its process id
    Failed = 'F',   // guard: could not get ready, then the system's error number
    Folder = 'D',   // program: the output's folder and the output's name in it (Linux)
    Aside = 'A',    // program: an old output is about to be set aside under a hidden name
    NoAside = 'N',  // program: nothing waits aside after all
    NewFile = 'W',  // program: the new output file, made for the encoder
    Encoder = 'E',  // how the guard reaches the run (Linux: from the encoder's child, its group)
    Released = 'S', // program: the job is over and settled
};

// A word and a number after it: the guard's one answer (Ready or Failed), and on Linux the
// encoder's group.
constexpr std::size_t NumberedSize = 1 + sizeof(std::uint32_t);
using Numbered = char[NumberedSize];
void putNumbered(Numbered &message, Word word, std::uint32_t number);
std::uint32_t numberIn(const Numbered &message);

// How long the program lets a guard take to say it is ready, unless a test says otherwise. A guard
// does a handful of system calls before it says it; only a machine that has stopped takes this
// long.
constexpr int ReadyTimeoutMs = 10000;
// After the forced end, how long the guard waits for the run to be gone before it goes.
constexpr int ReapWaitMs = 2000;
// How often the run, and the guard, look whether what is left of the encoder's processes has gone.
constexpr int GroupPollMs = 10;

// What a guard's platform does for it.
class GuardSide
{
public:
    // The program's next word; false once the program is gone.
    virtual bool receiveWord(char &word) = 0;
    // What follows a word, received whole; false when it does not come so, which is taken as the
    // program's end too.
    virtual bool receiveFolder() = 0;
    virtual bool receiveAside() = 0;
    virtual void forgetAside() = 0;
    virtual bool receiveNewFile() = 0;
    virtual bool receiveEncoder() = 0;

    // Whether anything of the run still runs; false while the guard knows of none.
    virtual bool runs() = 0;
    // Everything of the run back to normal scheduling, so that it can finish its file even on a
    // busy machine.
    virtual void raiseToNormal() = 0;
    // The polite request, once.
    virtual void askToFinish() = 0;
    virtual void endByForce() = 0;
    virtual long long nowMs() = 0;
    virtual void pause(int ms) = 0;

    // The output's files as the guard was told them.
    virtual SettleRule::Hidden atHidden() = 0;
    virtual bool newAtName() = 0;
    virtual AviProbe::Verdict newFile() = 0;
    // The entry under the hidden name goes.
    virtual void removeHidden() = 0;
    // The new file at the output's name goes.
    virtual void removeNew() = 0;
    // The old entry back under its name: over the new file (overNew), or only at a free name.
    virtual bool putBackOld(bool overNew) = 0;
    // The old entry under its hidden name without the leading dot, no longer hidden.
    virtual void unhideOld() = 0;

protected:
    ~GuardSide() = default;
};

// Follows the job as the program tells it: true when the program says it is over, false when the
// program is gone.
bool follow(GuardSide &side);
// The same promise as a Stop: one polite request to everything of the run, then force after the
// grace. True when it had to be ended by force: what it wrote is then no finished file.
bool stopRun(GuardSide &side, int graceMs);
// The job's promise, finished for a program that is gone.
void settleFiles(GuardSide &side, bool forced);

// The guard's whole life once it has said it is ready: it follows the job, and when the program
// goes without its last word it stops the run and settles the files.
void guardJob(GuardSide &side, int graceMs);

} // namespace GuardProtocol
