// The bug report file as found beside the program: any bytes. Splitting
// loses nothing, and the fitted file stays within its limit and ends with
// the new report whole.
#include <string>

#include "packs/crashreport/report/BugReportFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const size_t limit = (size_t(data[0]) << 4) | (data[1] & 0x0F);
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const auto pieces = SplitReports(text);
    std::string joined;
    for (std::string_view piece : pieces) joined += piece;
    if (joined != text) __builtin_trap();

    const std::string report = "=== bug report ===\nthe new one\n";
    const std::string fitted = FitReports(pieces, report, limit);
    if (limit != 0 && fitted.size() > limit) __builtin_trap();
    if (limit >= report.size() && !fitted.ends_with(report)) __builtin_trap();
    return 0;
}
