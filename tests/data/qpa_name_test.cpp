/*
 * Checks that different spellings of one file name end up as the same archive key. NormaliseName
 * cuts the extension, lowers the case and turns '/' into a backslash, and MakeNameKey yields the
 * scrambled form of that result. ScrambleName is its own inverse, so the tests apply it to a key
 * to get the normalised name back.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/path_text.h"
#include "base/string_util.h"
#include "data/qpa_name.h"

namespace {

using qpafactory::MakeNameKey;
using qpafactory::NormaliseName;
using qpafactory::ScrambleName;

TEST(QPAName, ExtensionCaseAndSlashDoNotMatter)
{
    const std::string key = MakeNameKey("cg\\title.png");
    for (const char* name : {"CG/Title.PNG", "cg\\title.bmp", "cg/title", "Cg\\TITLE"}) {
        EXPECT_EQ(MakeNameKey(name), key) << name;
    }
    // Separators are neither dropped nor merged: a doubled backslash gives a different key from a
    // single one.
    for (const char* name : {"cg\\title2", "cg\\titl", "cgtitle", "cg\\\\title"}) {
        EXPECT_NE(MakeNameKey(name), key) << name;
    }
}

TEST(QPAName, NormalisedForms)
{
    struct Case {
        const char* name;
        const char* normalised;
    };
    const Case cases[] = {
        {"CG/Title.PNG", "cg\\title"},
        {"bg_01.png", "bg_01"},
        {"x.tar.gz", "x.tar"},
        {".png", ""},
        {"a.b\\C", "a.b\\c"},
        // '/' only becomes a separator after the extension is cut.
        {"a.b/c", "a"},
        // Trail bytes 0x5C ('\\') and 0x41 ('A') belong to their characters.
        {"\x95\x5C.png", "\x95\x5C"},
        {"\x95\x5C\\X.png", "\x95\x5C\\x"},
        {"\x83\x41\x83\x41/B", "\x83\x41\x83\x41\\b"},
        // 0xA0-0xDF are single-byte characters: the dot after one still counts.
        {"\xB1.PNG", "\xB1"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormaliseName(c.name), c.normalised) << c.name;
        // The fused form must agree with the base library's separate steps.
        std::string stepwise = common::ToLower(common::RemoveExtension(c.name));
        // Steps over both bytes of a two-byte character, so the scan stays on character boundaries
        // and only a real slash is replaced.
        for (std::size_t i = 0; i < stepwise.size(); ++i) {
            if (common::IsSJISLeadByte(stepwise[i])) {
                ++i;
            } else if (stepwise[i] == '/') {
                stepwise[i] = '\\';
            }
        }
        EXPECT_EQ(NormaliseName(c.name), stepwise) << c.name;
    }
}

TEST(QPAName, KeysAreScrambledNormalisedNamesAndScramblingUndoesItself)
{
    for (const char* name : {"CG/Title.PNG", "\x95\x5C\\X.png", "sound\\bgm01.ogg"}) {
        const std::string key = MakeNameKey(name);
        EXPECT_NE(key, NormaliseName(name));
        EXPECT_EQ(ScrambleName(key), NormaliseName(name));
    }
    std::string all;
    // Covers byte value 0 as well, so scrambling must go by the string's length and not stop at a
    // zero.
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(ScrambleName(ScrambleName(all)), all);
}

TEST(QPAName, ATrailingLeadByteDoesNotReadPastTheName)
{
    // 0x95 announces a second byte that is not there; it must come back unchanged.
    const std::string name("ab\x95", 3);
    EXPECT_EQ(NormaliseName(name), name);
}

}  // namespace
