/*
 * Decides from the given facts alone what becomes of the old and new output, touching no file
 * itself.
 */
#include "conversion/settlerule.h"

namespace SettleRule {

bool newFileStays(const Facts &facts)
{
    return facts.mayKeepNew && facts.newAtName && facts.newFile == AviProbe::Verdict::Plays;
}

Step decide(const Facts &facts)
{
    switch (facts.hidden) {
    case Hidden::OwnNew:
        return Step::RemoveOwnAtHidden;
    case Hidden::Nothing:
        return facts.newAtName && facts.newFile == AviProbe::Verdict::Empty ? Step::RemoveEmptyNew
                                                                            : Step::Nothing;
    case Hidden::Old:
        break;
    }
    // Only an old entry set aside gets here; without mayKeepNew even a playing new file yields
    // PutBackOld.
    return newFileStays(facts) ? Step::GiveUpOld : Step::PutBackOld;
}

} // namespace SettleRule
