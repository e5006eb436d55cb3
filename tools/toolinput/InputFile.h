// The input files of the resource tools (bpres, bplng): a path, or "-" for
// standard input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/LargeBlocks.h"
#include "base/SysUtils.h"

// An input the command cannot use: "<file>: <what is wrong>". The tools
// print the message as it is and end with exit status 1.
BP_EXCEPTION_CLASS(EInputError, Exception);

// Far beyond any form or program the tools are meant for; a larger input is
// refused before any of it is read.
inline constexpr size_t kMaxInputSize = size_t(1) << 30;

class TInputFile {
public:
    // Opens the file. A directory, a file that cannot be opened, a file
    // larger than kMaxInputSize, and standard input a second time raise
    // EInputError.
    explicit TInputFile(const std::string& path);
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    // The path as given, or "standard input".
    const std::string& Name() const { return name_; }
    // The first `count` bytes, fewer when the file is shorter. Reads no
    // further than that, so a file can be judged by its head.
    std::span<const uint8_t> Head(size_t count);
    // The whole file, read once; the object holds nothing afterwards.
    TLargeBlock ReadAll();

    [[noreturn]] void Fail(std::string_view what) const;

private:
    // Reads until `total` bytes are held or the file ends.
    void ReadUpTo(size_t total);

    // Closed with the object, also when the constructor fails.
    struct TDescriptor {
        int Fd = -1;
        bool Owned = false;
        TDescriptor() = default;
        TDescriptor(const TDescriptor&) = delete;
        TDescriptor& operator=(const TDescriptor&) = delete;
        ~TDescriptor();
    };

    std::string name_;
    TDescriptor fd_;
    bool atEnd_ = false;
    size_t knownSize_ = 0;  // regular files: the size when opened
    TLargeBlock bytes_;
};

// Writes a whole output file; failures raise EInputError naming the file.
void WriteOutputFile(const std::string& path, std::string_view bytes);
