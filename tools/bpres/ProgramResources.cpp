#include "tools/bpres/ProgramResources.h"

#include "tools/bpres/ElfSection.h"
#include "tools/bpres/InputFile.h"

TProgramResources::TProgramResources(const std::string& path) : path_(path), file_(ReadInputFile(path))
{
    try {
        const auto section = ReadElfSection(file_, kResourceSectionName);
        if (section) resources_ = ParseResourceSection(section->data(), section->size());
    } catch (const EElfError& e) {
        throw EInputError(path + ": " + e.Message());
    } catch (const EResourceTableError& e) {
        throw EInputError(path + ": section " + kResourceSectionName + ": " + e.Message());
    }
}
