#include "conversion/convertstate.h"

TConvertState ConvertState = csIdle;
quint32 StartTick = 0;

TConvertState stateAfterStopClick(TConvertState state)
{
    // A closing window keeps closing; everything else becomes a stop.
    return state == csClosing ? csClosing : csStopped;
}
