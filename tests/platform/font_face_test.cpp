#include "platform/font_face.h"
#include "base/sjis_literal.h"
#include "support/source_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr int kEm = 32;

const char* const kFaces[] = {"ＭＳ ゴシック"_sj, "ＭＳ 明朝"_sj, "@ＭＳ ゴシック"_sj, "@ＭＳ 明朝"_sj};
// Golden file stem per face, in the order above.
const char* const kStems[] = {"gothic", "mincho", "gothic_vertical", "mincho_vertical"};
// Kana, a kanji, a long vowel mark and a full stop (both have vertical forms), a letter
// and the yen sign at 0x5C.
const char* const kCharacters[] = {"あ"_sj, "漢"_sj, "ー"_sj, "。"_sj, "A", "\x5C"};

struct SBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits;
};

// Draws into the middle of a larger buffer filled with a marker, so any write past the
// clip shows.
SBitmap Draw(platform::CFontFace& face, const std::string& text, int width, int height)
{
    constexpr int kMargin = 8;
    constexpr uint8_t kMarker = 0x5A;
    const int pitch = width + 2 * kMargin;
    std::vector<uint8_t> buffer(static_cast<std::size_t>(pitch) * (height + 2 * kMargin), kMarker);
    for (int y = 0; y < height; ++y) {
        std::fill_n(buffer.begin() + (y + kMargin) * pitch + kMargin, width, 0);
    }
    face.Draw(text, buffer.data() + kMargin * pitch + kMargin, pitch, width, height);
    SBitmap out{width, height, {}};
    for (int y = 0; y < height + 2 * kMargin; ++y) {
        for (int x = 0; x < pitch; ++x) {
            const uint8_t v = buffer[static_cast<std::size_t>(y) * pitch + x];
            const bool inside = x >= kMargin && x < kMargin + width && y >= kMargin && y < kMargin + height;
            if (!inside) {
                EXPECT_EQ(v, kMarker) << "write outside the clip at " << x - kMargin << "," << y - kMargin;
            } else {
                EXPECT_TRUE(v == 0 || v == 255) << "sample " << int(v);
                out.bits.push_back(v);
            }
        }
    }
    return out;
}

int Ink(const SBitmap& b, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            n += b.bits[static_cast<std::size_t>(y) * b.width + x] != 0;
        }
    }
    return n;
}

std::string Art(const SBitmap& b)
{
    std::string s;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            s += b.bits[static_cast<std::size_t>(y) * b.width + x] != 0 ? '#' : '.';
        }
        s += '\n';
    }
    return s;
}

uint64_t FileHash(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    uint64_t h = 0xcbf29ce484222325ull;
    char c;
    while (in.get(c)) {
        h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
    }
    return h;
}

// Beside this source file.
std::string GoldenPath(const char* stem)
{
    return testsupport::SourcePath(std::filesystem::path("tests/platform/font_goldens") /
                                   (std::string(stem) + ".txt"))
        .string();
}

std::unique_ptr<platform::CFontFace> MakeOrSkip(const char* name, int em)
{
    platform::SFontFile file;
    if (!platform::FindFontFile(name, file)) {
        return nullptr;
    }
    return platform::CFontFace::Create(name, em);
}

TEST(FontFaceTest, WindowsNamesResolveToTheirStandIns)
{
    struct SCase {
        const char* name;
        const char* family;
        const char* fallback;
    };
    const SCase cases[] = {
        {"ＭＳ ゴシック"_sj, "IPAGothic", "Noto Sans CJK JP"},
        {"@ＭＳ ゴシック"_sj, "IPAGothic", "Noto Sans CJK JP"},
        {"ＭＳ 明朝"_sj, "IPAMincho", "Noto Serif CJK JP"},
        {"@ＭＳ 明朝"_sj, "IPAMincho", "Noto Serif CJK JP"},
    };
    for (const SCase& c : cases) {
        platform::SFontFile file;
        ASSERT_TRUE(platform::FindFontFile(c.name, file)) << "no stand-in installed for " << c.family;
        EXPECT_TRUE(file.family == c.family || file.family == c.fallback) << file.family;
        EXPECT_FALSE(file.path.empty());
    }
    for (const char* name : {"Arial", "", "@", "ＭＳ Ｐゴシック"_sj, "外部フォント"_sj}) {
        platform::SFontFile file;
        EXPECT_FALSE(platform::FindFontFile(name, file)) << name;
        EXPECT_EQ(platform::CFontFace::Create(name, 32), nullptr) << name;
    }
}

TEST(FontFaceTest, RefusesSizesOutsideItsRange)
{
    EXPECT_EQ(platform::CFontFace::Create("ＭＳ ゴシック"_sj, 0), nullptr);
    EXPECT_EQ(platform::CFontFace::Create("ＭＳ ゴシック"_sj, -4), nullptr);
    EXPECT_EQ(platform::CFontFace::Create("ＭＳ ゴシック"_sj, platform::CFontFace::kMaxEmPixels + 1),
              nullptr);
}

TEST(FontFaceTest, FullWidthGlyphFillsTheCellAndStaysInsideTheClip)
{
    auto face = MakeOrSkip("ＭＳ ゴシック"_sj, 64);
    ASSERT_NE(face, nullptr);
    // The em square: the box-drawing full block reaches every edge of it.
    const SBitmap block = Draw(*face, "\x81\xA1", 64, 64);  // ■
    EXPECT_GT(Ink(block, 0, 0, 64, 64), 64 * 64 / 3);
    // Clipped to a cell smaller than the glyph: nothing is written outside it.
    Draw(*face, "漢字"_sj, 20, 12);
    // Further characters follow by advance: the second of two lands right of the first em.
    const SBitmap two = Draw(*face, "\x81\xA1\x81\xA1", 128, 64);
    EXPECT_GT(Ink(two, 64, 0, 128, 64), 64 * 64 / 3);
    EXPECT_EQ(Ink(Draw(*face, "", 64, 64), 0, 0, 64, 64), 0);
}

TEST(FontFaceTest, ByteFiveCIsTheYenSign)
{
    auto face = MakeOrSkip("ＭＳ ゴシック"_sj, 64);
    ASSERT_NE(face, nullptr);
    // A yen sign opens like a V at the top; a backslash has ink only at its top left.
    const SBitmap yen = Draw(*face, "\x5C", 32, 64);
    EXPECT_GT(Ink(yen, 0, 8, 12, 24), 0);
    EXPECT_GT(Ink(yen, 20, 8, 32, 24), 0);
}

TEST(FontFaceTest, VerticalFaceTurnsFullWidthCharactersOnly)
{
    auto flat = MakeOrSkip("ＭＳ ゴシック"_sj, 64);
    auto upright = MakeOrSkip("@ＭＳ ゴシック"_sj, 64);
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(upright, nullptr);
    EXPECT_TRUE(upright->IsVertical());
    EXPECT_FALSE(flat->IsVertical());
    // One-byte characters stand as in the horizontal face.
    EXPECT_EQ(Draw(*flat, "A", 32, 64).bits, Draw(*upright, "A", 32, 64).bits);
    // The long vowel mark is a horizontal bar; the vertical alternate is a vertical bar,
    // and a quarter turn makes it horizontal again.
    const SBitmap bar = Draw(*upright, "ー"_sj, 64, 64);
    int rows = 0;
    for (int y = 0; y < 64; ++y) {
        rows += Ink(bar, 0, y, 64, y + 1) > 0;
    }
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 16);
    EXPECT_NE(bar.bits, Draw(*flat, "ー"_sj, 64, 64).bits);
}

TEST(FontFaceTest, ResizedFaceDrawsAsAFreshOne)
{
    auto face = MakeOrSkip("@ＭＳ 明朝"_sj, 48);
    ASSERT_NE(face, nullptr);
    for (int em : {20, 64, 33}) {
        ASSERT_TRUE(face->SetEmPixels(em));
        EXPECT_EQ(face->GetEmPixels(), em);
        auto fresh = MakeOrSkip("@ＭＳ 明朝"_sj, em);
        ASSERT_NE(fresh, nullptr);
        for (const char* text : {"漢"_sj, "ー"_sj, "A"}) {
            EXPECT_EQ(Draw(*face, text, em, em).bits, Draw(*fresh, text, em, em).bits) << em << " " << text;
        }
    }
    EXPECT_FALSE(face->SetEmPixels(0));
    EXPECT_FALSE(face->SetEmPixels(platform::CFontFace::kMaxEmPixels + 1));
    EXPECT_EQ(face->GetEmPixels(), 33);
}

// Byte-for-byte goldens, meaningful only for the face file they were made with.
// VEYRA_WRITE_FONT_GOLDENS=1 writes them anew from the installed faces.
TEST(FontFaceTest, GlyphsMatchTheirGoldens)
{
    const bool write = std::getenv("VEYRA_WRITE_FONT_GOLDENS") != nullptr;
    int compared = 0;
    std::string skipped;
    for (std::size_t f = 0; f < std::size(kFaces); ++f) {
        auto face = MakeOrSkip(kFaces[f], kEm);
        ASSERT_NE(face, nullptr) << kStems[f];
        const uint64_t hash = FileHash(face->GetFile().path);
        std::ostringstream art;
        art << "file-hash " << std::hex << hash << std::dec << "\n";
        for (const char* c : kCharacters) {
            const int width = std::string(c).size() == 2 ? kEm : kEm / 2;
            art << "char\n" << Art(Draw(*face, c, width, kEm));
        }
        const std::string path = GoldenPath(kStems[f]);
        if (write) {
            std::ofstream(path, std::ios::binary) << art.str();
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream recorded;
        recorded << in.rdbuf();
        const std::string text = recorded.str();
        const std::string firstLine = text.substr(0, text.find('\n'));
        std::ostringstream expectedHead;
        expectedHead << "file-hash " << std::hex << hash;
        if (firstLine != expectedHead.str()) {
            skipped += std::string(" ") + kStems[f] + " (" + face->GetFile().path + ")";
            continue;
        }
        EXPECT_EQ(art.str(), text) << kStems[f];
        ++compared;
    }
    if (!write && compared == 0) {
        GTEST_SKIP() << "the installed face files differ from those the goldens were made with:" << skipped;
    }
}

}  // namespace
