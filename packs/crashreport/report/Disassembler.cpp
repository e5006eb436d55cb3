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
    const uint64_t after = kLongestInstruction * uint64_t(limit + 1);
    const uint64_t guessWindow = after + kLongestInstruction;
    const bool knownStart = functionStart && functionStart <= target && target - functionStart < kMostBytesBefore;
    TAddressWindow window =
        WindowAround(process.Mappings(), target, knownStart ? target - functionStart : guessWindow, after);
    if (window.Empty()) return {};
    // The function's end, where it lies within the window.
    if (knownStart && functionSize > target - functionStart && functionSize - (target - functionStart) < window.End - target)
        window.End = target + (functionSize - (target - functionStart));

    std::vector<uint8_t> code(size_t(window.Size()));
    // Code before the target may be unreadable: step forward a page at a
    // time until a read reaches past the target; the window is at most a
    // few pages.
    uint64_t readStart = window.Start;
    size_t read = 0;
    for (;;) {
        read = process.ReadMemory(readStart, code.data() + (readStart - window.Start), size_t(window.End - readStart));
        if (read > target - readStart) break;
        const uint64_t nextPage = (readStart | 0xFFF) + 1;
        if (nextPage <= readStart || nextPage > target) return {};
        readStart = nextPage;
    }
    code.resize(size_t(readStart - window.Start) + read);
    code.erase(code.begin(), code.begin() + ptrdiff_t(readStart - window.Start));
    if (knownStart && readStart == functionStart) return DecodeFrom(capstone, code, readStart, readStart, target, limit);
    // Without the function's start: the earliest start close before the
    // target that decodes into it, for the most context.
    const uint64_t firstStart = target - readStart > guessWindow ? target - guessWindow : readStart;
    for (uint64_t start = firstStart; start <= target; ++start) {
        auto result = DecodeFrom(capstone, code, readStart, start, target, limit);
        if (!result.empty()) return result;
    }
    return {};
}
