// bpres against the reference converter, Free Pascal's own conversion of
// form text (bench/reference/reference_converter.pas): forms written like real
// ones compile to the same values in both; the text bpres writes, the
// reference reads to the same values; and the reference's own text bpres
// reads as the reference does. Values are compared as the class library
// reads them (tests/support/FormValues.h); where the two differ on purpose
// the README lists it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/FormText.h"
#include "tests/support/FormValues.h"

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(out) << path;
}

std::string AsText(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// The reference converter on one file, within a deadline. Its error, on
// standard error, goes into the test's output.
bool RunReference(const std::string& command, const std::string& in, const std::string& out)
{
    const std::vector<std::string> args = {BP_REFERENCE_CONVERTER, command, in, out};
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(errno);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the reference converter did not " << command << " " << in << " within 60 s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Files of this process alone: CTest runs the cases side by side.
std::string Scratch(const std::string& name)
{
    return testing::TempDir() + "formtext_reference_" + std::to_string(::getpid()) + "_" + name;
}

// What the reference makes of `in`: read, and both files removed.
Bytes RunOnScratch(const std::string& command, const std::string& in, std::string_view input, const std::string& out)
{
    WriteFile(in, input);
    Bytes result;
    if (RunReference(command, in, out)) result = ReadFile(out);
    std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

// The reference's stream of a text; empty when it refuses the text.
Bytes ReferenceCompile(const std::string& name, std::string_view text)
{
    return RunOnScratch("compile", Scratch(name + ".txt"), text, Scratch(name + ".res"));
}

std::string ReferenceDecompile(const std::string& name, const Bytes& stream)
{
    return AsText(RunOnScratch("decompile", Scratch(name + ".res"), AsText(stream), Scratch(name + ".txt")));
}

// --- Forms written like real ones ------------------------------------------------

class ReferenceForms : public testing::TestWithParam<std::string> {};

TEST_P(ReferenceForms, AgreeWithTheReference)
{
    const std::string name = GetParam();
    const std::string text = AsText(ReadFile(std::string(BP_FIXTURES) + "/" + name + ".txt"));
    const Bytes ours = FormTextToBinary(text, name + ".txt");

    // The same text compiled by both.
    const Bytes theirs = ReferenceCompile(name, text);
    ASSERT_FALSE(theirs.empty()) << "the reference refuses " << name;
    const TValueComparison compiled = CompareFormValues(ours, theirs, TValueReading::Reference);
    EXPECT_EQ(compiled.Difference, "");

    // bpres's text, read by the reference.
    const std::string decompiled = FormBinaryToText(ours.data(), ours.size());
    const Bytes readBack = ReferenceCompile(name + "_bpres", decompiled);
    ASSERT_FALSE(readBack.empty()) << "the reference refuses the text bpres writes:\n" << decompiled;
    const TValueComparison read = CompareFormValues(ours, readBack, TValueReading::Reference);
    EXPECT_EQ(read.Difference, "") << decompiled;

    // The reference's text, read by both.
    const std::string referenceText = ReferenceDecompile(name, theirs);
    ASSERT_FALSE(referenceText.empty()) << "the reference does not decompile its own stream";
    const Bytes referenceAgain = ReferenceCompile(name + "_again", referenceText);
    const TValueComparison again =
        CompareFormValues(FormTextToBinary(referenceText, name + "_reference.txt"), referenceAgain, TValueReading::Reference);
    EXPECT_EQ(again.Difference, "") << referenceText;

    // And bpres's own round trips: the standard text to the same bytes (the
    // fixtures store each value in the kind its text calls for), the exact
    // one too.
    EXPECT_EQ(FormTextToBinary(decompiled, "decompiled.txt"), ours);
    EXPECT_EQ(FormTextToBinary(FormBinaryToText(ours.data(), ours.size(), TFormSpelling::Exact), "exact.txt"), ours);

    std::cout << name << ": " << compiled.Values << " values agree compiled by both, " << read.Values
              << " read back by the reference from bpres's text\n";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReferenceForms, testing::Values("OrderEntryForm", "SettingsDialog", "InheritedDialog"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// --- Float boundaries ---------------------------------------------------------------

struct TFloatCase {
    const char* text;
    uint64_t mantissa;
    uint16_t signExponent;
    const char* decompiled;  // the shortest text of the value both read alike
    // The reference rounds this text otherwise: it rounds long decimals
    // near the middle between two extendeds on their first digits, and
    // denormals twice.
    bool referenceRoundsOtherwise;
};

const TFloatCase kFloatCases[] = {
    {"0.1", 0xCCCCCCCCCCCCCCCD, 0x3FFB, "0.1", false},
    {"0.925837488422985", 0xED03AF862FFFF268, 0x3FFE, "0.925837488422985", false},
    {"1.61803398874989484820", 0xCF1BBCDCBFA53E0B, 0x3FFF, "1.6180339887498948482", false},
    {"-0.0", 0, 0x8000, "-0.0", false},
    // Below half the smallest denormal: zero.
    {"1E-4951", 0, 0x0000, "0.0", false},
    {"4E-4951", 1, 0x0000, "4E-4951", false},
    {"3.3621031431120935063E-4932", 0x8000000000000000, 0x0001, "3.3621031431120935063E-4932", false},
    // Denormals whose shortest decimal the reference, rounding it to 64 bits
    // and then to the denormal, reads as the neighbour (the largest as a
    // pseudo-denormal): written with the digits both read alike.
    {"3.362103143112093506E-4932", 0x7FFFFFFFFFFFFFFF, 0x0000, "3.3621031431120935059E-4932", true},
    {"3.1660792867380606E-4932", 0x78897F1C81D94D53, 0x0000, "3.1660792867380606002E-4932", true},
    {"-9.667494769312585E-4933", 0x24CE362419E78821, 0x8000, "-9.667494769312585001E-4933", true},
    {"1.18973149535723176502E+4932", 0xFFFFFFFFFFFFFFFF, 0x7FFE, "1.189731495357231765E4932", false},
    // The largest double, as a form writes it and exactly.
    {"1.7976931348623157E308", 0xFFFFFFFFFFFFF7AC, 0x43FE, "1.7976931348623157E308", false},
    {"1.7976931348623157081E308", 0xFFFFFFFFFFFFF800, 0x43FE, "1.7976931348623157081E308", false},
    // Halfway between two extendeds: to the even one.
    {"18446744073709551617.0", 0x8000000000000000, 0x403F, "18446744073709551616.0", false},
    {"18446744073709551619.0", 0x8000000000000002, 0x403F, "18446744073709551620.0", false},
    {"9223372036854775808.5", 0x8000000000000000, 0x403E, "9223372036854775808.0", false},
    {"1.0000000000000000000542101086242752217003726400434970855712890625", 0x8000000000000000, 0x3FFF, "1.0", true},
    {"1.0000000000000000000542101086242752217003726400434970855712890626", 0x8000000000000001, 0x3FFF,
     "1.0000000000000000001", false},
    {"1.0000000000000000000542101086242752217003726400434970855712890624", 0x8000000000000000, 0x3FFF, "1.0", true},
};

void PrintTo(const TFloatCase& c, std::ostream* out) { *out << c.text; }

class FloatBoundaries : public testing::TestWithParam<TFloatCase> {};

std::string FormWith(std::string_view value) { return "object X: TX\n  P = " + std::string(value) + "\nend\n"; }

// The stored extended of a form holding one: sign and exponent, mantissa.
std::pair<uint16_t, uint64_t> ExtendedOf(const Bytes& stream)
{
    constexpr size_t kValue = 11;  // "TPF0", "TX", "X", "P"
    if (stream.size() < kValue + 11 || stream[kValue] != 0x05) return {0xFFFF, 0};
    uint64_t mantissa = 0;
    for (size_t i = 0; i < 8; ++i) mantissa |= uint64_t(stream[kValue + 1 + i]) << (8 * i);
    return {uint16_t(stream[kValue + 9] | stream[kValue + 10] << 8), mantissa};
}

TEST_P(FloatBoundaries, CompileAndDecompileAsTheReferenceReads)
{
    const TFloatCase& c = GetParam();
    const std::pair<uint16_t, uint64_t> expected = {c.signExponent, c.mantissa};
    const Bytes ours = FormTextToBinary(FormWith(c.text), "float.txt");
    EXPECT_EQ(ExtendedOf(ours), expected);

    const std::string decompiled = FormBinaryToText(ours.data(), ours.size());
    EXPECT_EQ(decompiled, FormWith(c.decompiled));
    EXPECT_EQ(FormTextToBinary(decompiled, "decompiled.txt"), ours);
    // The reference reads the shortest text to the same value.
    EXPECT_EQ(ExtendedOf(ReferenceCompile("float_bpres", decompiled)), expected);

    const std::pair<uint16_t, uint64_t> reference = ExtendedOf(ReferenceCompile("float", FormWith(c.text)));
    if (c.referenceRoundsOtherwise) EXPECT_NE(reference, expected);
    else EXPECT_EQ(reference, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FloatBoundaries, testing::ValuesIn(kFloatCases),
                         [](const testing::TestParamInfo<TFloatCase>& info) { return "Case" + std::to_string(info.index); });

// Past the largest extended the reference gives infinity, which no text
// can spell back; bpres refuses the text.
TEST(FloatBoundaries, PastTheLargestExtendedIsRefused)
{
    for (const char* text : {"1.18973149535723176506E+4932", "-1E5000"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(FormTextToBinary(FormWith(text), "float.txt"), EFormTextError);
    }
}

// Single, currency and date keep their kind in bpres; the reference stores
// an extended of the same text, which rounded to the kind is the same value.
TEST(FloatBoundaries, SuffixedFloatsAgreeWithTheReferenceInTheirKind)
{
    const std::string text =
        "object X: TX\n  Single = 0.1s\n  Largest = 3.4028235E38s\n  Tiny = 1.4E-45s\n  Price = 19.99c\n"
        "  Most = 922337203685477.5807c\n  Least = -0.0001c\n  Date = 45000.25d\n  Time = 0.52083333333333333d\nend\n";
    const Bytes ours = FormTextToBinary(text, "suffixes.txt");
    EXPECT_EQ(CompareFormValues(ours, ReferenceCompile("suffixes", text), TValueReading::Reference).Difference, "");
    const std::string decompiled = FormBinaryToText(ours.data(), ours.size());
    EXPECT_EQ(CompareFormValues(ours, ReferenceCompile("suffixes_bpres", decompiled), TValueReading::Reference).Difference,
              "");
}

// Both converters read a date through an extended. The shortest decimal of
// the double -1.706777165336792E-7 then reads as its neighbour: they agree
// on that neighbour, and bpres writes the double itself with its
// extended's digits, which both read back to it.
TEST(FloatBoundaries, DatesReadThroughTheExtendedAsTheReferenceReadsThem)
{
    const std::string shortest = "object X: TX\n  Date = -1.706777165336792E-7d\nend\n";
    const Bytes neighbour = FormTextToBinary(shortest, "shortest.txt");
    EXPECT_EQ(CompareFormValues(neighbour, ReferenceCompile("date_shortest", shortest), TValueReading::Reference)
                  .Difference,
              "");

    const auto bytesOf = [](double value) {
        Bytes bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        return bytes;
    };
    const double itself = -1.706777165336792E-7;
    const double read = static_cast<double>(-1.706777165336792E-7L);
    ASSERT_NE(read, itself);
    Bytes ours = neighbour;
    const Bytes readBytes = bytesOf(read), itselfBytes = bytesOf(itself);
    const auto at = std::search(ours.begin(), ours.end(), readBytes.begin(), readBytes.end());
    ASSERT_NE(at, ours.end());
    std::copy(itselfBytes.begin(), itselfBytes.end(), at);

    const std::string decompiled = FormBinaryToText(ours.data(), ours.size());
    EXPECT_EQ(CompareFormValues(ours, ReferenceCompile("date_bpres", decompiled), TValueReading::Reference).Difference, "")
        << decompiled;
    EXPECT_EQ(FormTextToBinary(decompiled, "decompiled.txt"), ours);
}

}  // namespace
