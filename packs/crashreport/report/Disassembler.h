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
// holding it and `limit` after it. Decoding starts at `functionStart` when
// known (0: it is found by trying starts just before the target that decode
// straight into it). Empty when the code cannot be read or decoded.
std::vector<TInstruction> DisassembleAround(const TTracedProcess& process, uint64_t functionStart, uint64_t target,
                                            int limit);
