/*
 * Presents a program or a binary form file as the same list of resources. The head decides which
 * it is, before the whole file is read; a form file becomes a single RCDATA entry, a program goes
 * through its ELF section. The entries point into file_, so it is filled first and must not change
 * afterwards.
 */
#include "tools/toolinput/ProgramResources.h"

#include "base/BinaryFormFile.h"
#include "base/FormStream.h"
#include "tools/toolinput/ElfSection.h"
#include "tools/toolinput/InputFile.h"

TProgramResources::TProgramResources(const std::string& path, TFiles files)
{
    TInputFile input(path);
    name_ = input.Name();
    const std::span<const uint8_t> head = input.Head(kElfIdentSize);
    if (files == ProgramsAndFormFiles && StartsAsBinaryFormFile(head)) {
        file_ = input.ReadAll();
        try {
            const TBinaryFormHeader header = ReadBinaryFormHeader(file_.Bytes());
            // Kept in a member, as header is gone when the constructor returns.
            formName_ = header.Name;
            resources_.push_back({"RCDATA", formName_, file_.Data() + header.StreamOffset, header.StreamSize});
        } catch (const EReadError& e) {
            input.Fail(e.MessageAtOffset());
        }
        return;
    }
    // Reached by form files too when the caller takes programs only.
    if (!IsElf64LittleEndian(head))
        input.Fail(files == ProgramsOnly ? "Not an ELF64 little-endian file"
                                         : "Not an ELF64 little-endian program or a binary form file");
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
