// The text sources of the resources that are not forms: the version
// information, in sections of key=value lines. '#' starts a comment line.
//
//   [Fixed]
//   FileVersion=1.0.0.0
//   ProductVersion=1.0.0.0
//   FileType=Application          or Library
//   [StringFileInfo 040904E4]     the string table: language and code page
//   CompanyName=                  keys and values in order; a value may be empty
//   FileVersion=1.0.0.0
//   [VarFileInfo]
//   Translation=0409 04E4         language and code page, in hexadecimal
#pragma once

#include <string_view>

#include "base/ResourceFormats.h"

// A source that does not compile; the message is "FILE:LINE: what".
BP_EXCEPTION_CLASS(EResourceTextError, Exception);

// fileName only appears in error messages.
TVersionInfo VersionInfoFromText(std::string_view text, std::string_view fileName);

// The readable form `bpres show` prints: the fixed part, then the string
// table and the translations in the source's layout.
std::string VersionInfoToText(const TVersionInfo& info);
