// Resources linked into this program by bp_add_resources (bpres embed).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/ResourceTable.h"

// Name and type compare ASCII case-insensitively; type is e.g. "RCDATA".
std::optional<TResource> FindResource(std::string_view name, std::string_view type);

// Every resource in the program, in link order. Empty when none was linked.
const std::vector<TResource>& EnumResources();
