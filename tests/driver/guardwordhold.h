#pragma once

#include <QByteArray>

// Stops the steered program at a moment inside a job's step that no signal of the window marks:
// around the word that hands the encoder's guard the new output file. The program then hangs
// there for good, as one that is killed at that very moment would stop, and the test kills it.
namespace GuardWordHold {

// Whether step names such a moment; if so, the program hangs at the next one, after reporting
// "hung STEP". Steps: "NewFileUntold", just before the guard is told of the new file the program
// has made; "NewFileWordSent", just after the call that sends that word, before anything else.
bool arm(const QByteArray &step);

} // namespace GuardWordHold
