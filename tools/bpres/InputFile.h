// The input files of the resource tools (bpres, bplng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

// An input the command cannot use: "<file>: <what is wrong>". The tools
// print the message as it is and end with exit status 1.
BP_EXCEPTION_CLASS(EInputError, Exception);

std::vector<uint8_t> ReadInputFile(const std::string& path);
