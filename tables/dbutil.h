// Database utilities: the characters that separate fields and records.
#pragma once

#include "tables/UTILS.h"

// Codes 29 (group separator), 30 (record separator) and 124 ("|"), from
// dbutilInitialization on.
extern TCharSet SeparatorChars;

void dbutilInitialization();
void dbutilFinalization();
