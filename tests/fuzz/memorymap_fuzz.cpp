// The map of a failing program's memory, as /proc shows it: the kernel
// writes it, but the paths in it are whatever files the program mapped.
// Every mapping read is a real range, and the windows the helper reads by
// stay inside the mapping that holds their address, whatever the numbers.
#include <cstring>

#include "packs/crashreport/report/TracedProcess.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first 32 bytes choose an address and how far to read either side
    // of it; the rest is the map.
    if (size < 32) return 0;
    uint64_t numbers[4];
    std::memcpy(numbers, data, sizeof numbers);
    const std::string_view text(reinterpret_cast<const char*>(data + 32), size - 32);
    const std::vector<TMapping> mappings = ParseMemoryMap(text);
    for (const TMapping& mapping : mappings)
        if (mapping.End <= mapping.Start) __builtin_trap();

    const auto inside = [&](const TAddressWindow& window, uint64_t address) {
        if (window.Empty()) return true;
        for (const TMapping& mapping : mappings)
            if (mapping.Readable && window.Start >= mapping.Start && window.End <= mapping.End &&
                (address < mapping.Start || address >= mapping.End || (window.Start <= address && address <= window.End)))
                return true;
        return false;
    };
    const TAddressWindow around = WindowAround(mappings, numbers[0], numbers[1], numbers[2]);
    if (!inside(around, numbers[0])) __builtin_trap();
    const TAddressWindow stack = StackWindow(mappings, numbers[0], numbers[1], numbers[3]);
    if (!stack.Empty() && !inside(stack, stack.Start)) __builtin_trap();
    return 0;
}
