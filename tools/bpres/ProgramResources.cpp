/*
 * Loads the resource table of a built program. The first bytes are checked before the rest is
 * read, then the named ELF section is found and parsed into entries. Parser errors are raised
 * again as input errors that name the file.
 */
#include "tools/bpres/ProgramResources.h"

#include "tools/bpres/ElfSection.h"
#include "tools/bpres/InputFile.h"

TProgramResources::TProgramResources(const std::string& path)
{
    TInputFile input(path);
    name_ = input.Name();
    if (!IsElf64LittleEndian(input.Head(kElfIdentSize))) input.Fail("Not an ELF64 little-endian file");
    file_ = input.ReadAll();
    try {
        const auto section = ReadElfSection(file_.Bytes(), kResourceSectionName);
        if (!section) input.Fail(std::string("no resource table (no section ") + kResourceSectionName + ")");
        resources_ = ParseResourceSection(section->data(), section->size());
    } catch (const EElfError& e) {
        input.Fail(e.Message());
    } catch (const EResourceTableError& e) {
        input.Fail(std::string("section ") + kResourceSectionName + ": " + e.Message());
    }
}
