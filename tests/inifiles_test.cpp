// The in-memory INI file: the line rules, lookups, and files it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/IniFiles.h"
#include "platform/WinNls.h"

namespace {

// Feeds INI text to TMemIniFile, first straight through its constructor and then through Load, and
// compares what ReadString gives back. The Load tests share a fixture that writes bytes to one
// temporary file and returns its path, so a later Write in the same test replaces the earlier
// content. Where the bytes are in the user's 8-bit code page, the locale variable has to be set
// before Load runs. Expected values are UTF-8 whatever encoding the file was written in.
struct Lookup {
    const char* section;
    const char* key;
    const char* expected;  // null: absent
};

TEST(MemIniFile, LineRules)
{
    // Names compare without case and without the blanks around them, so "[ First ]" and "[first]"
    // are equal sections, and a key in the second is not found.
    const TMemIniFile ini(
        "\xEF\xBB\xBF"
        "orphan=before any section\n"
        "  [ First ]  \r\n"
        "; a comment=not a key\n"
        "\n"
        "  Key = spaced value  \n"
        "key=second of the same key\n"
        "eq=a=b\n"
        "no equals sign here\n"
        "empty=\n"
        "[first]\n"
        "Later=the first of equal sections wins\n"
        "[Ünïcode]\n"
        "Wert=ä\n");
    for (const Lookup& c : {Lookup{"First", "Key", "spaced value"}, Lookup{"FIRST", "KEY", "spaced value"},
                            Lookup{"First", "eq", "a=b"}, Lookup{"First", "empty", ""},
                            Lookup{"First", "; a comment", nullptr}, Lookup{"First", "no equals sign here", nullptr},
                            Lookup{"first", "Later", nullptr}, Lookup{"", "orphan", nullptr},
                            Lookup{"Ünïcode", "Wert", "ä"}, Lookup{"Missing", "Key", nullptr}}) {
        // The default stands for "absent": "empty=" must give an empty string, which an empty
        // default could not tell from a missing key.
        const std::string value = ini.ReadString(c.section, c.key, "<absent>");
        EXPECT_EQ(value, c.expected ? c.expected : "<absent>") << c.section << "/" << c.key;
    }
}

class MemIniFileLoad : public testing::Test {
protected:
    std::string Write(const std::string& bytes)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the caller opens the path. Binary mode keeps CR LF and stray bytes as given.
        std::ofstream(path_, std::ios::binary) << bytes;
        return path_.string();
    }
    ~MemIniFileLoad() override { std::filesystem::remove(path_); }
    // The process id keeps test processes that run at the same time from overwriting each other's
    // file.
    std::filesystem::path path_ =
        std::filesystem::temp_directory_path() / ("inifiles_test_" + std::to_string(getpid()) + ".lng");
};

TEST_F(MemIniFileLoad, ReadsAUtf8File)
{
    const auto ini = TMemIniFile::Load(Write("[Form1]\r\nLabel2_Caption=Beschriftung\r\n"));
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->ReadString("Form1", "Label2_Caption", ""), "Beschriftung");
}

// Sets an environment variable for the scope: the user's locale decides the
// code page of 8-bit files.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name has to outlive the object; the tests pass
    // literals.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was not set, which is restored by unsetting it and not by setting it
    // to "".
    std::optional<std::string> old_;
};

// One language file as editors on either platform save it: every form of it
// reads the same.
TEST_F(MemIniFileLoad, ReadsWhatTranslatorsWrite)
{
    // The C locale's ANSI code page is Windows-1252.
    const ScopedEnv locale("LC_ALL", "C.UTF-8");
    ASSERT_EQ(UserAnsiCodePage(), "CP1252");
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string utf16le = "\xFF\xFE";
    // Each 16-bit unit is written low byte first, so U+00E9 becomes E9 00. The last character lies
    // beyond 16 bits and comes as two units, which the loop writes one after the other.
    for (const char16_t unit : std::u16string(u"[Form1]\nL=\u00E9t\u00E9\nH==\u2014\U0001F600"))
        utf16le += {char(unit & 0xFF), char(unit >> 8)};
    for (const Case& c : {Case{"UTF-8, LF", "[Form1]\nL=\xC3\xA9t\xC3\xA9\nH==\xE2\x80\x94\xF0\x9F\x98\x80"},
                          Case{"UTF-8 with its mark, CR LF", "\xEF\xBB\xBF[Form1]\r\nL=\xC3\xA9t\xC3\xA9\r\n"
                                                               "H==\xE2\x80\x94\xF0\x9F\x98\x80\r\n"},
                          Case{"UTF-8, CR alone", "[Form1]\rL=\xC3\xA9t\xC3\xA9\rH==\xE2\x80\x94\xF0\x9F\x98\x80\r"},
                          Case{"UTF-16 little-endian with its mark", utf16le}}) {
        const auto ini = TMemIniFile::Load(Write(c.bytes));
        ASSERT_TRUE(ini) << c.what;
        EXPECT_EQ(ini->ReadString("Form1", "L", "<absent>"), "\xC3\xA9t\xC3\xA9") << c.what;
        // A line is split at its first equals sign, so in "H==" the second one already belongs to
        // the value.
        EXPECT_EQ(ini->ReadString("Form1", "H", "<absent>"), "=\xE2\x80\x94\xF0\x9F\x98\x80") << c.what;
    }
}

// Some literals are split after a hex escape, because an escape takes in every hex digit that
// follows: without the split, the "a" of "aise" would become part of the number.
TEST_F(MemIniFileLoad, ReadsAFileWrittenInTheUsersAnsiCodePage)
{
    const ScopedEnv locale("LC_ALL", "C.UTF-8");
    // French, as saved on the old platform: Windows-1252 and CR LF.
    const auto ini = TMemIniFile::Load(Write("; traduction fran\xE7" "aise\r\n"
                                             "[Form1]\r\n"
                                             "Label2_Caption=Zone de saisie \x80 \xE9t\xE9\r\n"
                                             "Button1_Caption=\xAB Quitter \xBB\r\n"
                                             "Button1_Hint=Ferme l\x92" "application \x97 tout de suite\r\n"
                                             "Odd=\x81\r\n"));
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->ReadString("Form1", "Label2_Caption", ""), "Zone de saisie \xE2\x82\xAC \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(ini->ReadString("Form1", "Button1_Caption", ""), "\xC2\xAB Quitter \xC2\xBB");
    EXPECT_EQ(ini->ReadString("Form1", "Button1_Hint", ""), "Ferme l\xE2\x80\x99" "application \xE2\x80\x94 tout de suite");
    EXPECT_EQ(ini->ReadString("Form1", "Odd", ""), "\xEF\xBF\xBD") << "a byte that is no character of the code page";
}

TEST_F(MemIniFileLoad, OnlyAFileLargerThanTheLimitIsRefused)
{
    // Exactly at the limit: one section and a key whose value fills it.
    std::string bytes = "[A]\nk=";
    bytes.resize(TMemIniFile::kMaxFileSize, 'x');
    const auto atLimit = TMemIniFile::Load(Write(bytes));
    ASSERT_TRUE(atLimit);
    // "[A]\nk=" takes 6 bytes, and the rest of the file is the value.
    EXPECT_EQ(atLimit->ReadString("A", "k", "").size(), TMemIniFile::kMaxFileSize - 6);

    std::string why;
    EXPECT_FALSE(TMemIniFile::Load(Write(bytes + "x"), &why));
    EXPECT_EQ(why, "too large");

    // Not text in any sense, and still read: what can be understood counts.
    const auto binary = TMemIniFile::Load(Write(std::string("[A]\nk=v\0w\n\xFF\xFE", 12)));
    ASSERT_TRUE(binary);
    // The length is given because the value holds a zero byte, at which a plain literal would end.
    EXPECT_EQ(binary->ReadString("A", "k", ""), std::string("v\0w", 3));

    EXPECT_FALSE(TMemIniFile::Load((path_.parent_path() / "no such file.lng").string(), &why));
    EXPECT_EQ(why, "cannot be opened");
}

}  // namespace
