/*
 * Runs the guard's side of a conversion job over the primitives of a GuardSide. guardJob reads
 * words until the program releases it or is gone; only in the second case does it stop a run that
 * is still going and then settle the output's files. Whether force was needed passes from stopRun
 * to settleFiles, because it decides if the new file may be kept.
 */
#include "conversion/guardprotocol.h"

#include <cstring>

namespace GuardProtocol {

void putNumbered(Numbered &message, Word word, std::uint32_t number)
{
    message[0] = word;
    // Copied bytewise because the number starts at offset 1, unaligned; it stays in the machine's
    // own byte order.
    std::memcpy(message + 1, &number, sizeof number);
}

std::uint32_t numberIn(const Numbered &message)
{
    std::uint32_t number = 0;
    std::memcpy(&number, message + 1, sizeof number);
    return number;
}

bool follow(GuardSide &side)
{
    for (;;) {
        char word = 0;
        if (!side.receiveWord(word))
            return false;
        bool whole = true;
        switch (word) {
        case Released:
            return true;
        case Folder:
            whole = side.receiveFolder();
            break;
        case Aside:
            whole = side.receiveAside();
            break;
        case NoAside:
            side.forgetAside();
            break;
        case NewFile:
            whole = side.receiveNewFile();
            break;
        case Encoder:
            whole = side.receiveEncoder();
            break;
        default:
            // An unknown word, Ready and Failed included, counts as the program's end, like a word
            // whose data does not arrive whole.
            whole = false;
            break;
        }
        if (!whole)
            return false;
    }
}

namespace {
// Waits up to ms for the run to be gone; true when it is.
bool waitGone(GuardSide &side, int ms)
{
    const long long deadline = side.nowMs() + ms;
    while (side.runs()) {
        // Checked after runs(), so even a wait of 0 ms looks once.
        if (side.nowMs() >= deadline)
            return false;
        side.pause(GroupPollMs);
    }
    return true;
}
} // namespace

bool stopRun(GuardSide &side, int graceMs)
{
    side.raiseToNormal();
    side.askToFinish();
    if (waitGone(side, graceMs))
        return false;
    side.endByForce();
    // Bounded too: with a grace of 5000 ms, stopRun takes about 7 seconds at most.
    waitGone(side, ReapWaitMs);
    return true;
}

void settleFiles(GuardSide &side, bool forced)
{
    SettleRule::Facts facts;
    facts.hidden = side.atHidden();
    facts.newAtName = side.newAtName();
    // The new file is examined only if an entry stands at the output's name.
    if (facts.newAtName)
        facts.newFile = side.newFile();
    facts.mayKeepNew = !forced;
    switch (SettleRule::decide(facts)) {
    case SettleRule::Step::Nothing:
        return;
    case SettleRule::Step::RemoveOwnAtHidden:
    case SettleRule::Step::GiveUpOld:
        side.removeHidden();
        return;
    case SettleRule::Step::RemoveEmptyNew:
        side.removeNew();
        return;
    case SettleRule::Step::PutBackOld:
        // If the old output cannot go back, it at least gets a visible name.
        if (!side.putBackOld(facts.newAtName))
            side.unhideOld();
        return;
    }
}

void guardJob(GuardSide &side, int graceMs)
{
    if (follow(side))
        return;
    // The program has gone without its last word.
    const bool forced = side.runs() && stopRun(side, graceMs);
    settleFiles(side, forced);
}

} // namespace GuardProtocol
