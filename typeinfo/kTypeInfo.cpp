/*
 * Derives an enumeration's prefix from the leading lower-case letters of its first value name:
 * csMixed gives cs, turning Single into csSingle.
 */
#include "typeinfo/kTypeInfo.h"

#include "typeinfo/TypInfo.h"

bool AddEnumPrefix(const TTypeInfo& type, std::string& name)
{
    const std::string first = GetEnumName(type, 0);
    size_t length = 0;
    while (length < first.size() && first[length] >= 'a' && first[length] <= 'z') ++length;
    if (length == 0 || name.compare(0, length, first, 0, length) == 0) return false;
    name.insert(0, first, 0, length);
    return true;
}
