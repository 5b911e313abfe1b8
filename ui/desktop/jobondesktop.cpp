/*
 * Gives the abstract job interface its out-of-line destructor.
 */
#include "ui/desktop/jobondesktop.h"

JobOnDesktop::~JobOnDesktop() = default;
