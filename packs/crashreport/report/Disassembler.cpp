#include "packs/crashreport/report/Disassembler.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <deque>

namespace {

// x86 instructions are at most 15 bytes long.
constexpr uint64_t kLongestInstruction = 15;
// Starting further back than this from the target, the function start is
// not worth decoding from.
constexpr uint64_t kMostBytesBefore = 1 << 16;

class TCapstone {
public:
    TCapstone()
    {
        ok_ = cs_open(CS_ARCH_X86, CS_MODE_64, &handle_) == CS_ERR_OK;
        if (ok_) cs_option(handle_, CS_OPT_SKIPDATA, CS_OPT_OFF);
    }
    ~TCapstone()
    {
        if (ok_) cs_close(&handle_);
    }
    bool Ok() const { return ok_; }
    csh Handle() const { return handle_; }

private:
    csh handle_ = 0;
    bool ok_ = false;
};

TInstruction Convert(const cs_insn& insn, uint64_t target)
{
    TInstruction out;
    out.Address = insn.address;
    for (uint16_t i = 0; i < insn.size; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, i ? " %02x" : "%02x", insn.bytes[i]);
        out.Bytes += byte;
    }
    out.Text = insn.mnemonic;
    if (insn.op_str[0]) out.Text += std::string(" ") + insn.op_str;
    out.Target = target >= insn.address && target < insn.address + insn.size;
    return out;
}

// Decodes from `start` until `limit` instructions after the target; empty
// when the decoding does not run into the target at an instruction start
// or an instruction holding it.
std::vector<TInstruction> DecodeFrom(const TCapstone& capstone, const std::vector<uint8_t>& code, uint64_t codeStart,
                                     uint64_t start, uint64_t target, int limit)
{
    std::deque<TInstruction> before;
    std::vector<TInstruction> result;
    const uint8_t* bytes = code.data() + (start - codeStart);
    size_t size = code.size() - size_t(start - codeStart);
    uint64_t address = start;
    cs_insn* insn = cs_malloc(capstone.Handle());
    bool found = false;
    int after = 0;
    while (size > 0 && cs_disasm_iter(capstone.Handle(), &bytes, &size, &address, insn)) {
        TInstruction decoded = Convert(*insn, target);
        if (!found) {
            if (decoded.Target) {
                found = true;
                result.assign(before.begin(), before.end());
                result.push_back(std::move(decoded));
            } else if (insn->address > target) {
                break;
            } else {
                before.push_back(std::move(decoded));
                if (int(before.size()) > limit) before.pop_front();
            }
        } else {
            if (after++ >= limit) break;
            result.push_back(std::move(decoded));
        }
    }
    cs_free(insn, 1);
    return found ? result : std::vector<TInstruction>{};
}

}  // namespace

std::vector<TInstruction> DisassembleAround(const TTracedProcess& process, uint64_t functionStart,
                                            uint64_t functionSize, uint64_t target, int limit)
{
    limit = std::clamp(limit, 0, 1000);
    static const TCapstone capstone;
    if (!capstone.Ok()) return {};
    const bool knownStart = functionStart && functionStart <= target && target - functionStart < kMostBytesBefore;
    const uint64_t guessWindow = kLongestInstruction * uint64_t(limit + 1) + kLongestInstruction;
    const uint64_t codeStart = knownStart ? functionStart : (target > guessWindow ? target - guessWindow : 0);
    uint64_t codeEnd = target + kLongestInstruction * uint64_t(limit + 1);
    if (knownStart && functionSize && functionStart + functionSize > target)
        codeEnd = std::min(codeEnd, functionStart + functionSize);
    std::vector<uint8_t> code(size_t(codeEnd - codeStart));
    // Code before the target may be unreadable (the start of a mapping):
    // step forward until a read succeeds.
    uint64_t readStart = codeStart;
    size_t read = 0;
    while (readStart <= target) {
        read = process.ReadMemory(readStart, code.data() + (readStart - codeStart), size_t(codeEnd - readStart));
        if (read > target - readStart) break;
        readStart = (readStart | 0xFFF) + 1;
    }
    if (readStart > target) return {};
    code.resize(size_t(readStart - codeStart) + read);
    code.erase(code.begin(), code.begin() + ptrdiff_t(readStart - codeStart));
    if (knownStart && readStart == codeStart) return DecodeFrom(capstone, code, readStart, readStart, target, limit);
    // Without the function's start: the earliest start that decodes into
    // the target, for the most context.
    for (uint64_t start = readStart; start <= target; ++start) {
        auto result = DecodeFrom(capstone, code, readStart, start, target, limit);
        if (!result.empty()) return result;
    }
    return {};
}
