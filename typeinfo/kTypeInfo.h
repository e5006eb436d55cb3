// The lower-case prefix all value names of an enumeration share (cs of
// csMixed), and completing a name with it.
#pragma once

#include <string>

#include "base/System.h"

// Puts the type's prefix in front of `name` unless the prefix is empty or the
// name already starts with it (case-sensitive). True when it added it.
bool AddEnumPrefix(const TTypeInfo& type, std::string& name);
