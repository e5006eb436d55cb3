// The in-memory INI file: the line rules, lookups, and files it refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/IniFiles.h"

namespace {

struct Lookup {
    const char* section;
    const char* key;
    const char* expected;  // null: absent
};

TEST(MemIniFile, LineRules)
{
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
        const std::string value = ini.ReadString(c.section, c.key, "<absent>");
        EXPECT_EQ(value, c.expected ? c.expected : "<absent>") << c.section << "/" << c.key;
    }
}

class MemIniFileLoad : public testing::Test {
protected:
    std::string Write(const std::string& bytes)
    {
        std::ofstream(path_, std::ios::binary) << bytes;
        return path_.string();
    }
    ~MemIniFileLoad() override { std::filesystem::remove(path_); }
    std::filesystem::path path_ =
        std::filesystem::temp_directory_path() / ("inifiles_test_" + std::to_string(getpid()) + ".lng");
};

TEST_F(MemIniFileLoad, ReadsAUtf8File)
{
    const auto ini = TMemIniFile::Load(Write("[Form1]\r\nLabel2_Caption=Beschriftung\r\n"));
    ASSERT_TRUE(ini);
    EXPECT_EQ(ini->ReadString("Form1", "Label2_Caption", ""), "Beschriftung");
}

TEST_F(MemIniFileLoad, RefusesWhatIsNotText)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    for (const Case& c : {Case{"NUL byte", std::string("[A]\nk=v\0w\n", 10)},
                          Case{"Latin-1, not UTF-8", "[A]\nk=\xE4\n"},
                          Case{"cut inside a sequence", "[A]\nk=\xC3"},
                          Case{"overlong encoding", "[A]\nk=\xC0\xAF\n"},
                          Case{"larger than the limit", "[A]\n" + std::string(TMemIniFile::kMaxFileSize, 'x')}}) {
        std::string why;
        EXPECT_FALSE(TMemIniFile::Load(Write(c.bytes), &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    std::string why;
    EXPECT_FALSE(TMemIniFile::Load((path_.parent_path() / "no such file.lng").string(), &why));
    EXPECT_EQ(why, "cannot be opened");
}

}  // namespace
