// The install settings reader: tokenizer, both grammars, and the names that
// would lead outside their folders.
#include "setup/common/install_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/common/ini_token_reader.h"

namespace {

// Turns text into the raw bytes the readers take, without a terminating zero. A literal passed
// here ends at its first zero byte, so the tables cannot hold data with a zero inside.
std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// One input with the first token expected from it. For TokenError and TokenEnd the text is not
// compared, so those rows leave it empty.
struct TokenCase {
    const char* input;
    IniTokenType type;
    const char* text;
};

TEST(IniTokenReaderTest, FirstTokenOfEachInput)
{
    // Tokens end where their grammar stops, not at a space: "1.5.2" gives "1.5", and "Game_1"
    // gives "Game" because an underscore cannot be part of a name. Only a lower-case "0x" with a
    // digit after it starts a hexadecimal number; otherwise the token is the integer "0". The two
    // comment forms differ at the end of the data: "//" may end there, while ";" needs its line
    // feed.
    const TokenCase cases[] = {
        {"Game1", TokenIdentifier, "Game1"},
        {"Game_1", TokenIdentifier, "Game"},
        {"  \t\r\n\x7FName", TokenIdentifier, "Name"},
        {"-12", TokenInteger, "-12"},
        {"-", TokenInteger, "-"},
        {"1.5.2", TokenDecimal, "1.5"},
        {"0x1aF", TokenHexadecimal, "0x1aF"},
        {"0X1", TokenInteger, "0"},
        {"0x", TokenInteger, "0"},
        {"\"a\\b;c//d\"", TokenString, "a\\b;c//d"},
        {"\"\"", TokenString, ""},
        {"=", TokenSymbol, "="},
        {"/x", TokenSymbol, "/"},
        {"// note\n#", TokenSymbol, "#"},
        {"; note\n{", TokenSymbol, "{"},
        {"// only a comment", TokenEnd, ""},
        {"; comment without a line feed", TokenError, ""},
        {"\"unterminated", TokenError, ""},
        {"\"", TokenError, ""},
        {"!", TokenError, ""},
        {".", TokenError, ""},
        {"_", TokenError, ""},
        {"\\", TokenError, ""},
        {"\x80", TokenError, ""},
        {"\xA0", TokenError, ""},
        {"\xDF", TokenError, ""},
        {"", TokenEnd, ""},
        // A lead byte at the very end ends the data.
        {"\x81", TokenEnd, ""},
        {"ab\x81", TokenIdentifier, "ab"},
        // 0x5C as a trail byte belongs to its character.
        {"\x95\x5C\x8E\xA6", TokenIdentifier, "\x95\x5C\x8E\xA6"},
        {"\"\x95\x5C\"", TokenString, "\x95\x5C"},
        // A comment steps over pairs too: here the line feed is a trail byte.
        {"; \x95\n\"x\"", TokenError, ""},
        {"; \x95\x40\n\"x\"", TokenString, "x"},
    };
    for (const TokenCase& c : cases) {
        // A new reader for each row, so an error in one input cannot affect the next.
        IniTokenReader reader(Bytes(c.input));
        std::string text;
        // Left unset on purpose of the check below: NextToken has to store a type even when it
        // returns false, since only the type tells the end of the data from an error.
        IniTokenType type;
        bool got = reader.NextToken(text, type);
        EXPECT_EQ(type, c.type) << c.input;
        EXPECT_EQ(got, c.type != TokenError && c.type != TokenEnd) << c.input;
        if (got) {
            EXPECT_EQ(text, c.text) << c.input;
        }
    }
}

// Walks one reader through a single line, so each call depends on how much the calls before it
// consumed.
TEST(IniTokenReaderTest, AcceptRewindsAndReadersCheckTypes)
{
    IniTokenReader reader(Bytes("  a = 12 0x00000000 \"s\" 0xFFFFFFFF 0x100000000 99999999999"));
    // The next token is "a", so Accept fails and must put it back; otherwise ReadIdentifier below
    // would meet the "=" instead.
    EXPECT_FALSE(reader.Accept("="));
    std::string text;
    ASSERT_TRUE(reader.ReadIdentifier(text));
    EXPECT_EQ(text, "a");
    EXPECT_TRUE(reader.Accept("="));
    std::int32_t number = 0;
    EXPECT_TRUE(reader.ReadInteger(number));
    EXPECT_EQ(number, 12);
    // Starts at 1 so that reading 0x00000000 visibly changes it.
    std::uint32_t crc = 1;
    EXPECT_TRUE(reader.ReadHexadecimal(crc));
    EXPECT_EQ(crc, 0u);
    EXPECT_FALSE(reader.ReadInteger(number));  // a string, consumed anyway
    EXPECT_TRUE(reader.ReadHexadecimal(crc));
    EXPECT_EQ(crc, 0xFFFFFFFFu);
    // 0x100000000 is one more than 0xFFFFFFFF, the largest value that fits, which was read just
    // before.
    EXPECT_FALSE(reader.ReadHexadecimal(crc));  // more than 32 bits
    EXPECT_FALSE(reader.ReadInteger(number));   // more than 32 bits
}

TEST(IniTokenReaderTest, OverlongTokenFails)
{
    // One character over the limit. The closing quote is there, so the failure comes from the
    // length and not from an unterminated string.
    std::string text = "\"" + std::string(IniTokenReader::kMaxTokenLength + 1, 'a') + "\"";
    IniTokenReader reader(Bytes(text));
    std::string value;
    EXPECT_FALSE(reader.ReadString(value));
}

// A settings file using every key that the next test reads back, with some traps in it. The
// registry path ends in a backslash right before its closing quote, which works only because a
// backslash escapes nothing. The second game name holds 0x5C as a trail byte, which must not count
// as a path separator. The mutex name has a slash and a colon, so the rules for file names do not
// apply to it.
const char kSettings[] =
    "// Settings of a game\n"
    "#InstallerSetupFileVersion = 100\n"
    "#GameName = \"First\" #GameName = \"\x95\x5C\x8E\xA6\"\n"
    "#Registry = \"SOFTWARE\\Corvel\\Game\\\"\n"
    "#MutexName = \"any/thing:at all\"\n"
    "#DefaultGameMakerName = \"Maker\"\n"
    "#DefaultGameMakerProgramMenuName = \"Maker Menu\"\n"
    "#DefaultGameFolderName = \"Game\"\n"
    "#GameExeFileName = \"bin\\Game.exe\" ; the program\n"
    "#UninstallerExeFileName = \"Uninstall.exe\"\n"
    "#Shortcut = \"bin\\Game.exe\", \"Play\"\n"
    "#Shortcut = \"Manual.txt\", \"Manual\"\n"
    "#DesktopShortcut = \"bin\\Game.exe\" , \"Game\"\n";

TEST(InstallSettingsTest, ReadsEveryKey)
{
    InstallSettings settings;
    ASSERT_TRUE(ParseInstallSettings(settings, Bytes(kSettings)));
    // The file sets the name twice on one line: the later value replaces "First".
    EXPECT_EQ(settings.gameName, "\x95\x5C\x8E\xA6");
    EXPECT_EQ(settings.registryKey, "SOFTWARE\\Corvel\\Game\\");
    EXPECT_EQ(settings.makerName, "Maker");
    EXPECT_EQ(settings.makerMenuName, "Maker Menu");
    EXPECT_EQ(settings.gameFolderName, "Game");
    EXPECT_EQ(settings.gameProgram, "bin\\Game.exe");
    EXPECT_EQ(settings.uninstallerProgram, "Uninstall.exe");
    // Shortcut lines add up instead of replacing each other, and they keep the order of the file.
    ASSERT_EQ(settings.menuShortcuts.size(), 2u);
    EXPECT_EQ(settings.menuShortcuts[1].target, "Manual.txt");
    EXPECT_EQ(settings.menuShortcuts[1].name, "Manual");
    ASSERT_EQ(settings.desktopShortcuts.size(), 1u);
    EXPECT_EQ(settings.desktopShortcuts[0].name, "Game");
}

// Checks only whether the text is accepted, each row with fresh settings.
TEST(InstallSettingsTest, SyntaxTable)
{
    struct Case {
        const char* text;
        bool ok;
    };
    // Empty data fails although a file of nothing but comments passes. Keys are case-sensitive,
    // and an unknown one fails the whole file. Line breaks do not matter, so two settings may
    // follow each other without even a space. A quoted "#" still passes as the symbol, but a
    // quoted key does not pass as an identifier. A last ";" comment without a line feed spoils an
    // otherwise good file, as the tokenizer reports an error there.
    const Case cases[] = {
        {"", false},
        {"  // only comments\n ; and more\n", true},
        {"#GameName = \"a\" ; last line without a line feed", false},
        {"#GameName = \"a\" // last line without a line feed", true},
        {"#GameName \"a\"", false},
        {"#GameName = a", false},
        {"#gamename = \"a\"", false},
        {"#Unknown = \"a\"", false},
        {"GameName = \"a\"", false},
        {"\"#\" GameName = \"a\"", true},
        {"# \"GameName\" = \"a\"", false},
        {"#InstallerSetupFileVersion = \"1\"", false},
        {"#InstallerSetupFileVersion = 1.0", false},
        {"#Shortcut = \"a\" \"b\"", false},
        {"#Shortcut = \"a\",", false},
        {"#GameName = \"unterminated", false},
        {"#GameName=\"a\"#Registry=\"b\"", true},
    };
    for (const Case& c : cases) {
        InstallSettings settings;
        EXPECT_EQ(ParseInstallSettings(settings, Bytes(c.text)), c.ok) << c.text;
    }
}

TEST(InstallSettingsTest, NamesThatLeaveTheirFolderFail)
{
    // Every row is well-formed, so it is the name that gets refused. Paths may have several parts,
    // but none may be empty, "." or "..", and neither a leading separator nor a drive is allowed.
    // Both slashes separate: "bin/../../x" fails like its backslash form. Names of a single
    // folder, game or shortcut may hold no separator at all. The last row has a line feed inside
    // the name.
    const char* refused[] = {
        "#Registry = \"\\SOFTWARE\\Game\"",
        "#Registry = \"SOFTWARE\\..\\Game\"",
        "#Registry = \"SOFTWARE\\\\Game\"",
        "#GameExeFileName = \"C:\\Game.exe\"",
        "#GameExeFileName = \"\\usr\\bin\\env\"",
        "#GameExeFileName = \"..\\Game.exe\"",
        "#GameExeFileName = \"bin\\.\\Game.exe\"",
        "#GameExeFileName = \"bin/../../x\"",
        "#GameExeFileName = \"bin\\\"",
        "#UninstallerExeFileName = \"a\\..\"",
        "#DefaultGameFolderName = \"Maker\\Game\"",
        "#DefaultGameFolderName = \"..\"",
        "#DefaultGameMakerName = \".\"",
        "#DefaultGameMakerProgramMenuName = \"a/b\"",
        "#GameName = \"a\\b\"",
        "#GameName = \"..\"",
        "#Shortcut = \"..\\..\\x\", \"Play\"",
        "#Shortcut = \"Game.exe\", \"a\\b\"",
        "#Shortcut = \"Game.exe\", \"\"",
        "#Shortcut = \"\", \"Play\"",
        "#DesktopShortcut = \"Game.exe\", \"..\"",
        "#GameName = \"a\nb\"",
    };
    for (const char* text : refused) {
        InstallSettings settings;
        EXPECT_FALSE(ParseInstallSettings(settings, Bytes(text))) << text;
    }
    // Names that stay in their folder are read as written, '%' and '=' included,
    // also together: a menu could not start those, and the Installer, which
    // writes the menu, refuses them itself and names them.
    for (const char* text : {"#GameName = \"Game \x95\x5C\"", "#Shortcut = \"Run 100%.exe\", \"Play 5%\"",
                             "#Shortcut = \"Run=1.exe\", \"Play\" #DefaultGameFolderName = \"Demo\"",
                             "#Shortcut = \"Run=100%.exe\", \"Play\"",
                             "#DefaultGameFolderName = \"Demo 5%\" #DesktopShortcut = \"bin\\a=b\", \"Play\"",
                             "#DesktopShortcut = \"a=b\", \"Play\" #DefaultGameFolderName = \"Demo 5%\""}) {
        // The first of these names ends in the byte 0x5C, like the refused "a\b" has in its
        // middle, but here it is the trail byte of a two-byte character and so no separator.
        InstallSettings settings;
        EXPECT_TRUE(ParseInstallSettings(settings, Bytes(text))) << text;
    }
}

// Entries from both blocks land in one list in file order, so a second block extends the first.
// Within a block, entries follow each other without a comma.
TEST(InstallFileListTest, ReadsEntriesInOrder)
{
    std::vector<InstallFileEntry> list;
    ASSERT_TRUE(ParseInstallFileList(list, Bytes("#InstallerSetupFileVersion = 100\n"
                                                 "#InstallFileList {\n"
                                                 "  \"Data\\a.qpa\", 5000000000, 0x1234ABCD\n"
                                                 "  \"b.txt\", 3, 0x0\n"
                                                 "}\n"
                                                 "#InstallFileList { \"c\", 0, 0x00000000 }\n")));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].path, "Data\\a.qpa");
    // 5000000000 is above 4294967295, so the size must be held and parsed in more than 32 bits.
    EXPECT_EQ(list[0].size, 5000000000u);
    EXPECT_EQ(list[0].crc, 0x1234ABCDu);
    // The file writes this checksum as 0x0: leading zeros may be left out.
    EXPECT_EQ(list[1].crc, 0u);
    EXPECT_EQ(list[2].path, "c");
}

TEST(InstallFileListTest, SyntaxTable)
{
    struct Case {
        const char* text;
        bool ok;
    };
    // An entry is a quoted path, a whole size that is not negative and a hexadecimal checksum,
    // with commas between these three only. So 123 fails as a checksum for lack of "0x", and a
    // comma after the checksum fails even before the closing brace. An empty block is fine, an
    // unclosed one is not. Paths follow the same rules as in the settings, while settings keys
    // such as GameName are refused here.
    const Case cases[] = {
        {"#InstallFileList = {}", false},  // the list has no "="
        {"#InstallFileList {}", true},
        {"#InstallFileList { }", true},
        {"#InstallFileList { \"a\", 1, 123 }", false},
        {"#InstallFileList { \"a\", 1, 0x1.5 }", false},
        {"#InstallFileList { \"a\", -1, 0x1 }", false},
        {"#InstallFileList { \"a\", 1.0, 0x1 }", false},
        {"#InstallFileList { \"a\" 1, 0x1 }", false},
        {"#InstallFileList { \"a\", 1, 0x1 ", false},
        {"#InstallFileList { a, 1, 0x1 }", false},
        {"#InstallFileList { \"a\", 1, 0x1, }", false},
        {"#InstallFileList { \"a\", 1, 0x1 \"b\", 2, 0x2 }", true},
        {"#InstallFileList { \"..\\a\", 1, 0x1 }", false},
        {"#InstallFileList { \"\\etc\\passwd\", 1, 0x1 }", false},
        {"#InstallFileList { \"C:\\a\", 1, 0x1 }", false},
        {"#InstallFileList { \"a\\\\b\", 1, 0x1 }", false},
        {"#InstallFileList { \"a\\.\\b\", 1, 0x1 }", false},
        {"#InstallFileList { \"\", 1, 0x1 }", false},
        {"#GameName = \"a\"", false},
        {"#InstallerSetupFileVersion = 1 #InstallFileList {}", true},
    };
    for (const Case& c : cases) {
        std::vector<InstallFileEntry> list;
        EXPECT_EQ(ParseInstallFileList(list, Bytes(c.text)), c.ok) << c.text;
    }
}

}  // namespace
