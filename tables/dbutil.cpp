/*
 * Fills the separator set at start-up and empties it at shutdown.
 */
#include "tables/dbutil.h"

TCharSet SeparatorChars;

void dbutilInitialization() { SeparatorChars = {29, 30, '|'}; }

void dbutilFinalization() { SeparatorChars.Clear(); }
