// bpres: compiles form descriptions to form resources and back, embeds
// resources into programs, and reads them back out of built programs. It
// knows the stream, not the classes in it.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/BinaryFormFile.h"
#include "base/FormText.h"
#include "base/ResourceText.h"
#include "tools/toolinput/InputFile.h"
#include "tools/toolinput/ProgramResources.h"

namespace {

// Printed to standard error with exit status 2 when main catches TUsageError. A command added to
// Run needs an entry here and in kHelp.
constexpr const char* kUsage =
    "usage: bpres compile [--dfm] IN.txt OUT.res | decompile [--exact] IN.res | embed OUT.cpp TYPE:NAME=FILE... | "
    "list PROGRAM | get PROGRAM NAME [TYPE] | show PROGRAM [NAME [TYPE]] | versioninfo IN.txt OUT.res | "
    "icongroup OUT.res IMAGE.png... | utf16 IN.txt OUT.bin | --help | --version";

constexpr const char* kHelp =
    "usage: bpres COMMAND ARGUMENTS\n"
    "\n"
    "Form resources (binary \"TPF0\" streams), their text form, and the resource\n"
    "tables built programs carry.\n"
    "\n"
    "  compile [--dfm] IN.txt OUT.res\n"
    "                              compile a form description (text) into a form\n"
    "                              resource; --dfm writes a binary form file, the\n"
    "                              resource header before the stream\n"
    "  decompile [--exact] IN.res  write a form resource or binary form file as\n"
    "                              text to standard output: standard text, which\n"
    "                              compiles back to the same values; --exact marks\n"
    "                              kinds the standard text does not keep (':WString',\n"
    "                              ':Int32', ':Double'), so that it compiles back to\n"
    "                              the same bytes\n"
    "  embed OUT.cpp TYPE:NAME=FILE...\n"
    "                              write a C++ source that links the files into a\n"
    "                              program as its resource table (forms compiled\n"
    "                              first: RCDATA:TFORM1=form.res)\n"
    "  list PROGRAM                the resources a built program (or binary form\n"
    "                              file) carries: type, name and size, one a line\n"
    "  get PROGRAM NAME [TYPE]     write one resource of a built program (or binary\n"
    "                              form file) to standard output; TYPE when several\n"
    "                              share the name\n"
    "  show PROGRAM [NAME [TYPE]]  the program's version information, manifest,\n"
    "                              icon groups and description as readable text\n"
    "                              (or the one resource named)\n"
    "  versioninfo IN.txt OUT.res  compile version information (text) into its\n"
    "                              binary layout (VS_VERSIONINFO)\n"
    "  icongroup OUT.res IMAGE.png...\n"
    "                              an icon group of the PNG images, which the\n"
    "                              program carries as ICON resources 1, 2, ...\n"
    "  utf16 IN.txt OUT.bin        a UTF-8 text (one line) as UTF-16\n"
    "  help, --help                this text\n"
    "  --version                   the version of bpres\n"
    "\n"
    "An input file may be - for standard input. Names and types compare without\n"
    "regard to letter case; a name may be a number (ICON 1). The standard types\n"
    "carry their Windows names: MANIFEST (24), VERSION (16), GROUP_ICON (14),\n"
    "ICON (3), RCDATA (10).\n"
    "\n"
    "Exit status: 0 done; 1 an input is bad (one line on standard error naming\n"
    "the file, and the line or byte offset); 2 the command line is wrong.\n";

// Exit status 2: the command line is wrong.
struct TUsageError {};

// Copies the bytes, so the result does not depend on the block, which in Embed is a temporary.
std::vector<uint8_t> ToVector(const TLargeBlock& block) { return {block.Bytes().begin(), block.Bytes().end()}; }

// A view without a copy, so the vector must outlive it. A temporary vector passed in lives to the
// end of the full expression, long enough for a call such as WriteOutputFile(out, AsText(...)).
std::string_view AsText(const std::vector<uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The output is opened after the whole text has been converted, so a conversion that raises leaves
// an existing output file as it was.
void Compile(const std::string& in, const std::string& out, bool binaryFormFile)
{
    TInputFile input(in);
    const TLargeBlock text = input.ReadAll();
    TLargeBlock stream;
    FormTextToBinary(text.Text(), input.Name(), stream);
    if (!binaryFormFile) return WriteOutputFile(out, stream.Text());
    // Named after the root's class, as the IDE names it.
    TFormInput root(stream.Data(), stream.Size());
    // The signature comes before the root's component header in the stream, so it has to be
    // consumed first.
    root.ReadSignature();
    const std::vector<uint8_t> header = BinaryFormHeader(root.ReadComponentHeader().ClassName, stream.Size());
    // Header and stream go out in one call because WriteOutputFile truncates its file: a second
    // call would wipe out what the first had written.
    WriteOutputFile(out, std::string(AsText(header)) + std::string(stream.Text()));
}

// Standard output written directly, a piece at a time. Should the text
// fail half-way, a file on standard output is cut back to what it held
// before, so that no half form is left in it.
class TStandardOutput final : public TTextSink {
public:
    // Remembers where the text will begin. For a pipe or terminal start_ stays -1, which turns
    // CutBack into a no-op, since what was written there cannot be taken back.
    TStandardOutput()
    {
        struct stat status;
        if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return;
        // Appending writes go to the end, wherever the offset is.
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        // Appending to a 500-byte file gives 500 here even if the offset is still 0. Otherwise
        // lseek by zero reports the current offset without moving it.
        const off_t offset = flags >= 0 && (flags & O_APPEND) ? status.st_size : ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
        if (offset >= 0) start_ = offset;
    }

    // Returns once the whole piece is written, or raises EInputError. It bypasses std::cout, so
    // the two must not be mixed without the flush below.
    void Write(std::string_view piece) override
    {
        std::cout.flush();  // what went through the stream first comes first
        for (size_t written = 0; written < piece.size();) {
            const ssize_t put = ::write(STDOUT_FILENO, piece.data() + written, piece.size() - written);
            if (put < 0) {
                // A signal arrived before any byte was taken; the same rest is tried again because
                // written has not moved.
                if (errno == EINTR) continue;
                throw EInputError(std::string("standard output: ") + std::strerror(errno));
            }
            // write may take less than it was offered: if 4096 of 10000 bytes were taken, the next
            // round offers the remaining 5904.
            written += size_t(put);
        }
    }

    // Truncating does not move the file offset, so it is set back as well; otherwise a later write
    // through the same descriptor would leave a gap of zero bytes.
    void CutBack() const
    {
        if (start_ >= 0 && ::ftruncate(STDOUT_FILENO, start_) == 0) ::lseek(STDOUT_FILENO, start_, SEEK_SET);
    }

private:
    off_t start_ = -1;  // a regular file's offset before the text, else -1
};

// Converts straight to standard output, so text may already be out when an error turns up late in
// the stream. Both handlers therefore cut the output back before they raise.
void Decompile(const std::string& in, TFormSpelling spelling)
{
    TInputFile input(in);
    size_t streamOffset = 0;  // where the stream starts in the file: offsets count from the file's start
    TStandardOutput out;
    try {
        // A file that is no form resource is told by its head, unread.
        const std::span<const uint8_t> head = input.Head(4);
        const bool binaryFormFile = StartsAsBinaryFormFile(head);
        // Checks the signature on the head alone with a short-lived reader. An EReadError from
        // here reaches the handler below while streamOffset is still 0, which fits, as the head
        // starts at the file's first byte.
        if (!binaryFormFile) TFormInput(head.data(), head.size()).ReadSignature();
        // This moves the bytes out of input, so head must not be used from here on.
        const TLargeBlock file = input.ReadAll();
        std::span<const uint8_t> stream = file.Bytes();
        if (binaryFormFile) {
            const TBinaryFormHeader header = ReadBinaryFormHeader(stream);
            // Set before the conversion starts, because the handler adds it to the error's offset.
            // Errors in the header itself are raised earlier, with 0 still in place.
            streamOffset = header.StreamOffset;
            stream = stream.subspan(header.StreamOffset);
        }
        FormBinaryToText(stream.data(), stream.size(), out, spelling);
    } catch (const EReadError& e) {
        out.CutBack();
        // The converter counts from the start of the stream. With a stream at offset 20, an error
        // at its byte 35 is reported at byte 55 of the file.
        input.Fail(EReadError(e.Message(), streamOffset + e.Offset()).MessageAtOffset());
    } catch (...) {  // standard output failing, memory running out
        out.CutBack();
        throw;
    }
}

// The table as a C++ array in the "bpres" section, where the linker
// collects every table of the program between __start_bpres and __stop_bpres.
std::string EmbeddedSource(const std::vector<uint8_t>& table)
{
    // The attribute `used` keeps the array although no code refers to it by name. Being const at
    // namespace scope it has internal linkage, so several generated sources can define bpres_table
    // in one program. The alignment starts each table on a 16-byte boundary.
    std::string source =
        "// Generated by bpres embed; edits are lost on the next build.\n"
        "__attribute__((section(\"bpres\"), used, aligned(16)))\n"
        "const unsigned char bpres_table[] = {";
    static constexpr char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < table.size(); ++i) {
        // Sixteen bytes to a line: a table of 40 bytes gives lines of 16, 16 and 8.
        source += i % 16 == 0 ? "\n    " : " ";
        source += "0x";
        // High half first, so that 90 is written as 0x5a.
        source += kHex[table[i] >> 4];
        source += kHex[table[i] & 15];
        source += ',';
    }
    return source + "\n};\n";
}

// Reads all the files into entries and then writes one table for them. Run lets the command
// through without any spec, so entries may be empty.
void Embed(const std::string& out, const std::vector<std::string>& specs)
{
    std::vector<TResourceEntry> entries;
    for (const std::string& spec : specs) {
        const size_t colon = spec.find(':');
        // The search starts at the first colon, so further colons and equals signs after this one
        // belong to the file name. RCDATA:TFORM1=form.res has its colon at 6 and its equals sign
        // at 13, which gives a name of 13 - 6 - 1 = 6 characters.
        const size_t equals = spec.find('=', colon == std::string::npos ? 0 : colon);
        if (colon == std::string::npos || equals == std::string::npos) throw TUsageError();
        // The file is read at once, so a malformed spec is reported after the files of the specs
        // before it have been read, but still before the output is opened.
        entries.push_back({spec.substr(0, colon), spec.substr(colon + 1, equals - colon - 1),
                           ToVector(TInputFile(spec.substr(equals + 1)).ReadAll())});
    }
    try {
        WriteOutputFile(out, EmbeddedSource(BuildResourceTable(entries)));
    } catch (const EResourceTableError& e) {
        // The table is built from all the inputs together, so the message names the output rather
        // than one of them.
        throw EInputError(out + ": " + e.Message());
    }
}

void List(const std::string& path)
{
    // Has to stay alive through the loop, since the entries point into the bytes it holds.
    const TProgramResources program(path, TProgramResources::ProgramsAndFormFiles);
    for (const TResource& r : program.Resources()) std::cout << r.Type << ' ' << r.Name << ' ' << r.Size << '\n';
}

// "RCDATA" or "RCDATA, TEXT": the types of the resources.
std::string Types(const std::vector<TResource>& resources)
{
    std::string types;
    // Repeated types are kept: two RCDATA entries give "RCDATA, RCDATA".
    for (const TResource& r : resources) types += (types.empty() ? "" : ", ") + std::string(r.Type);
    return types;
}

// Keeps two lists, the resources with the right name and those of them that also have the right
// type. Comparing the two tells a wrong name from a wrong type, and exactly one match must remain
// for anything to be written.
void Get(const std::string& path, const std::string& name, const std::optional<std::string>& type)
{
    const TProgramResources program(path, TProgramResources::ProgramsAndFormFiles);
    // Leaves by exception on every call; the checks below rely on that, as named[0] and matches[0]
    // are read without a further test.
    const auto fail = [&](const std::string& what) { throw EInputError(program.Name() + ": " + what); };
    std::vector<TResource> named, matches;
    for (const TResource& r : program.Resources()) {
        if (!SameText(r.Name, name)) continue;
        named.push_back(r);
        if (!type || SameText(r.Type, *type)) matches.push_back(r);
    }
    if (named.empty()) fail("no resource " + name);
    // Reached with matches empty only when a type was given: without one, matches equals named,
    // which is not empty here. That is why *type can be read without a check.
    if (matches.empty())
        fail("no resource " + name + " of type " + *type + "; " + std::string(named[0].Name) + " is of type" +
             (named.size() > 1 ? "s " : " ") + Types(named));
    if (matches.size() > 1)
        fail("several resources named " + name + (type ? " of type " + *type : " (" + Types(matches) + "); give the type"));
    // Raw bytes with no line end added, so redirected output is the resource itself. A failed
    // write shows up in the stream state, which Run checks at the end.
    std::cout.write(reinterpret_cast<const char*>(matches[0].Data), std::streamsize(matches[0].Size));
}

void CompileVersionInfo(const std::string& in, const std::string& out)
{
    TInputFile input(in);
    const TLargeBlock text = input.ReadAll();
    // The input's name goes along so that errors in the text can name the file. Parsing and
    // building both finish before the output is opened.
    const std::vector<uint8_t> binary = BuildVersionInfo(VersionInfoFromText(text.Text(), input.Name()));
    WriteOutputFile(out, AsText(binary));
}

void BuildIcon(const std::string& out, const std::vector<std::string>& images)
{
    std::vector<TIconGroupEntry> entries;
    for (const std::string& image : images) {
        TInputFile input(image);
        const TLargeBlock bytes = input.ReadAll();
        try {
            entries.push_back(PngIconEntry(bytes.Data(), bytes.Size()));
        } catch (const EResourceFormatError& e) {
            // A bad image is reported under its own file name, while an error in building the
            // group below names the output.
            input.Fail(e.Message());
        }
        // The size is taken after the push, so the first image gets 1, the second 2. The ids
        // follow the order on the command line, and the program has to carry its ICON resources
        // under the same numbers.
        entries.back().Id = uint16_t(entries.size());
    }
    try {
        WriteOutputFile(out, AsText(BuildIconGroup(entries)));
    } catch (const EResourceFormatError& e) {
        throw EInputError(out + ": " + e.Message());
    }
}

void TextToUtf16(const std::string& in, const std::string& out)
{
    TInputFile input(in);
    const TLargeBlock bytes = input.ReadAll();
    // Line ends at the end of the text are dropped, since editors add them and they are not part
    // of the value: "Title\r\n" becomes "Title". Line breaks further inside stay.
    std::string_view text = bytes.Text();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    try {
        WriteOutputFile(out, AsText(Utf8ToUtf16(text)));
    } catch (const EResourceFormatError& e) {
        input.Fail(e.Message());
    }
}

// A resource as readable text, or nothing when show does not decode its type.
std::optional<std::string> Decoded(const TResource& r)
{
    const auto bytes = [&] { return std::string_view(reinterpret_cast<const char*>(r.Data), r.Size); };
    // Parsing may raise EResourceFormatError, which is left to Show, as it can name the program
    // and the resource.
    if (SameText(r.Type, kVersionType)) return VersionInfoToText(ParseVersionInfo(r.Data, r.Size));
    // A manifest is text already and is passed on byte for byte, with or without a final line end.
    if (SameText(r.Type, kManifestType)) return std::string(bytes());
    if (SameText(r.Type, kGroupIconType)) {
        std::string text;
        // One line per image of the group; the id is the name of the ICON resource that holds the
        // picture itself.
        for (const TIconGroupEntry& e : ParseIconGroup(r.Data, r.Size))
            text += "ICON " + std::to_string(e.Id) + ": " + std::to_string(e.Width) + " x " + std::to_string(e.Height) +
                    ", " + std::to_string(e.BitCount) + " bits per pixel, " + std::to_string(e.Size) + " bytes\n";
        return text;
    }
    // RCDATA says nothing about the layout of its content, so the name decides as well. Any other
    // RCDATA resource, a form for instance, falls through to nullopt.
    if (SameText(r.Type, "RCDATA") && SameText(r.Name, "DESCRIPTION")) return Utf16ToUtf8(r.Data, r.Size) + "\n";
    return std::nullopt;
}

// Prints the resources that pass the filters, each under its own heading. Without a name, a
// program with nothing to decode prints nothing and still succeeds.
void Show(const std::string& path, const std::optional<std::string>& name, const std::optional<std::string>& type)
{
    const TProgramResources program(path, TProgramResources::ProgramsAndFormFiles);
    bool shown = false;
    for (const TResource& r : program.Resources()) {
        // A filter that was not given lets everything through; when both are given, both must
        // match.
        if ((name && !SameText(r.Name, *name)) || (type && !SameText(r.Type, *type))) continue;
        std::optional<std::string> text;
        try {
            text = Decoded(r);
        } catch (const EResourceFormatError& e) {
            throw EInputError(program.Name() + ": " + std::string(r.Type) + " " + std::string(r.Name) + ": " +
                              e.Message());
        }
        if (!text) {
            // Asked for by name, a resource that cannot be decoded is an error; in a run over the
            // whole program it is skipped.
            if (name) throw EInputError(program.Name() + ": show does not decode " + std::string(r.Type) + " resources");
            continue;
        }
        // Zero stands for a type without a standard number, and the brackets are then left out. A
        // version resource named 1 is headed "== VERSION (16) 1".
        const int number = StandardResourceTypeNumber(r.Type);
        std::cout << (shown ? "\n" : "") << "== " << r.Type << (number ? " (" + std::to_string(number) + ")" : "")
                  << " " << r.Name << "\n" << *text;
        // Text such as a manifest may lack a final line end; without this the next heading would
        // not start on a line of its own.
        if (!text->empty() && text->back() != '\n') std::cout << '\n';
        shown = true;
    }
    // A resource that matched has either been shown or raised above, so nothing shown means that
    // nothing matched.
    if (name && !shown) throw EInputError(program.Name() + ": no resource " + *name + (type ? " of type " + *type : ""));
}

// The option a command takes ("--dfm") when it comes first after it. Any
// other argument starting with "--" is a usage error, not a file name.
bool TakeOption(std::vector<std::string>& args, std::string_view option)
{
    // Only the place right after the command counts: "compile --dfm a.txt a.res" is accepted,
    // "compile a.txt --dfm a.res" is a usage error.
    const bool given = args.size() > 1 && args[1] == option;
    // Removed so that the file names sit at the same positions with and without the option.
    if (given) args.erase(args.begin() + 1);
    // A lone "-" has one dash and passes, as it stands for standard input.
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].starts_with("--")) throw TUsageError();
    return given;
}

// Picks the command by its name and its exact number of arguments; whatever fits no branch is a
// usage error. The arguments are taken by value because TakeOption edits them.
void Run(std::vector<std::string> args)
{
    const std::string command = args.empty() ? "" : args[0];
    // The command is compared first, so TakeOption and its check for stray options run for the
    // command that has the option and not for the others.
    const bool binaryFormFile = command == "compile" && TakeOption(args, "--dfm");
    const bool exact = command == "decompile" && TakeOption(args, "--exact");
    // Counted after the options are gone and including the command itself, so compile with its two
    // files makes 3.
    const size_t count = args.size();
    if ((command == "--help" || command == "help") && count == 1) std::cout << kHelp;
    else if (command == "--version" && count == 1) std::cout << "bpres " << BP_VERSION << '\n';
    else if (command == "compile" && count == 3) Compile(args[1], args[2], binaryFormFile);
    else if (command == "decompile" && count == 2)
        Decompile(args[1], exact ? TFormSpelling::Exact : TFormSpelling::Standard);
    else if (command == "embed" && count >= 2) Embed(args[1], {args.begin() + 2, args.end()});
    else if (command == "list" && count == 2) List(args[1]);
    else if (command == "show" && count >= 2 && count <= 4)
        Show(args[1], count >= 3 ? std::optional<std::string>(args[2]) : std::nullopt,
             count == 4 ? std::optional<std::string>(args[3]) : std::nullopt);
    else if (command == "versioninfo" && count == 3) CompileVersionInfo(args[1], args[2]);
    else if (command == "icongroup" && count >= 3) BuildIcon(args[1], {args.begin() + 2, args.end()});
    else if (command == "utf16" && count == 3) TextToUtf16(args[1], args[2]);
    else if (command == "get" && (count == 3 || count == 4))
        Get(args[1], args[2], count == 4 ? std::optional<std::string>(args[3]) : std::nullopt);
    else throw TUsageError();
    // A failed stream write does not throw by itself. Without the flush and the test, output lost
    // to a full disk would still end with status 0.
    std::cout.flush();
    if (!std::cout) throw EInputError("standard output: write error");
}

}  // namespace

// Turns exceptions into the exit status. TUsageError has no base class, so the handler for
// std::exception would not catch it and it needs its own.
int main(int argc, char** argv)
{
    try {
        Run({argv + 1, argv + argc});
        return 0;
    } catch (const TUsageError&) {
        std::cerr << kUsage << '\n';
        return 2;
    } catch (const std::exception& e) {  // text errors name file and line, the rest file and offset
        std::cerr << e.what() << '\n';
        return 1;
    }
}
