/*
 * Loads a whole file into memory as untranslated bytes; one that cannot be opened raises
 * EInputError.
 */
#include "tools/bpres/InputFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

std::vector<uint8_t> ReadInputFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EInputError(path + ": " + std::strerror(errno));
    // The extra parentheses keep this from declaring a function.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw EInputError(path + ": read error");
    return bytes;
}
