#include "platform/Resources.h"

#include <cstdint>

// The linker defines these around the "bpres" section that bpres embed
// fills. Weak, so a program that links no resources still links (and sees
// null); hidden, so each module sees its own section.
extern "C" {
extern const uint8_t __start_bpres[] __attribute__((weak, visibility("hidden")));
extern const uint8_t __stop_bpres[] __attribute__((weak, visibility("hidden")));
}

const std::vector<TResource>& EnumResources()
{
    static const std::vector<TResource> resources = [] {
        if (!__start_bpres || !__stop_bpres) return std::vector<TResource>{};
        const size_t size = reinterpret_cast<uintptr_t>(__stop_bpres) - reinterpret_cast<uintptr_t>(__start_bpres);
        return ParseResourceSection(__start_bpres, size);
    }();
    return resources;
}

std::optional<TResource> FindResource(std::string_view name, std::string_view type)
{
    return FindResourceIn(EnumResources(), name, type);
}
