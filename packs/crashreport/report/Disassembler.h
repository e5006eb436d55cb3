// The machine code around an address, decoded (capstone).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packs/crashreport/report/TracedProcess.h"

struct TInstruction {
    uint64_t Address = 0;
    std::string Bytes;  // hex, blank-separated
    std::string Text;   // mnemonic and operands
    bool Target = false;
};

// Decodes the instructions around `target`: at most `limit` before the one
// holding it and `limit` after it, within the function when its bounds are
// known and always within the mapping that holds the target (the process's
// mappings as last read). Decoding starts at `functionStart` when known (0:
// at the earliest start just before the target that decodes straight into
// it). Empty when the target lies in no readable mapping, or the code cannot
// be read or decoded.
std::vector<TInstruction> DisassembleAround(const TTracedProcess& process, uint64_t functionStart,
                                            uint64_t functionSize, uint64_t target, int limit);
