/*
 * Looks a class name up, whole and case-sensitive, in a '|'-separated list.
 */
#include "packs/crashreport/CrashSettings.h"

#include <algorithm>

bool IsPlainBoxClass(const TCrashSettings& settings, std::string_view className)
{
    std::string_view list = settings.PlainBoxClasses;
    while (!list.empty()) {
        const size_t bar = std::min(list.find('|'), list.size());
        if (!className.empty() && list.substr(0, bar) == className) return true;
        // The last name has no bar after it: "B" removes min(2, 1) = 1.
        list.remove_prefix(std::min(bar + 1, list.size()));
    }
    return false;
}
