// Pictures of every shape command and of the fill, text and CG families, compared with PNGs committed
// beside this file (reviewed when they were made). VEYRA_UPDATE_GOLDEN=1 writes them again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cgconv/picture_writers.h"
#include "construction_fixture.h"
#include "images/decode_png.h"
#include "parts/construction/construction_commands.h"
#include "support/source_path.h"

namespace partsengine {
namespace {

// The fixed positions in the steps below are laid out for 48 by 32, and a golden picture of
// another size fails, so changing these means making the pictures again.
constexpr int kWidth = 48;
constexpr int kHeight = 32;

// Lies in the source tree, so an updating run writes over the committed pictures themselves.
std::filesystem::path GoldenFolder()
{
    return testsupport::SourcePath("tests/parts/construction/golden");
}

bool Updating()
{
    const char* value = std::getenv("VEYRA_UPDATE_GOLDEN");
    // Only the exact value 1 counts; an unset or empty variable, or 0, leaves the tests comparing.
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// A background with colour and alpha running across it, so blends and alpha writes show.
CConstructionProcessList Background()
{
    CConstructionProcessList list;
    // The surface has to come first, as the later steps draw into it.
    list.Add(CConstructionProcess::CreateSurface(kWidth, kHeight));
    list.Add(CConstructionProcess::Gradation(kWidth, kHeight, 20, 40, 120, 200, 160, 40));
    list.Add(CConstructionProcess::AlphaGradationH(0, kWidth, kHeight, 255, 40));
    return list;
}

// Fills in the fields of all shape commands at once, so one step serves each of them and a command
// takes what it needs. The colour's fourth value, 170, is neither 0 nor 255, so a command that
// blends gives a different picture from one that overwrites.
CConstructionProcess ShapeStep(int32_t command)
{
    CConstructionProcess s;
    s.command = command;
    s.destination[0] = 24;
    s.destination[1] = 15;
    s.destination[2] = 40;
    s.destination[3] = 26;
    s.destination[4] = 28;
    s.destination[5] = 18;
    if (ShapeCommandOf(command).byRect || command == 10 || (command >= 39 && command <= 42) ||
        (command >= 88 && command <= 92) || command == 18 || (command >= 30 && command <= 33)) {
        // These commands start at (6, 5), where a size of 40 by 26 ends at (46, 31), just inside
        // the picture. From (24, 15) it would reach (64, 41) and most of the shape would be cut
        // off.
        s.destination[0] = 6;
        s.destination[1] = 5;
    }
    s.color1[0] = 250;
    s.color1[1] = 230;
    s.color1[2] = 30;
    s.color1[3] = 170;
    s.radiusX = 13;
    s.radiusY = 8;
    s.lineWidth = 3;
    s.round1 = true;
    s.round2 = true;
    s.rotation = 20;
    s.arcStart = 30;
    s.arcSweep = 230;
    // Four corners as x, y pairs: (4, 4), (40, 8), (30, 28) and (8, 22).
    s.points = {4, 4, 40, 8, 30, 28, 8, 22};
    return s;
}

class ConstructionGolden : public ConstructionTest {
protected:
    // Builds the list and either writes the result as the new golden picture or compares it pixel
    // by pixel with the stored one. A failed ASSERT leaves only this method, so a caller's loop
    // goes on to its next picture.
    void Check(const std::string& name, const CConstructionProcessList& list)
    {
        // Starts as true, so the check below passes only if Build clears it.
        bool failed = true;
        SurfaceHolder built = worker.Build(list, failed);
        ASSERT_TRUE(built) << name;
        EXPECT_FALSE(failed) << name;
        const std::filesystem::path path = GoldenFolder() / (name + ".png");
        if (Updating()) {
            std::vector<uint8_t> png;
            ASSERT_TRUE(cgconv::EncodePNG(*built.Get(), png));
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            // An updating run returns here and compares nothing.
            return;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration.
        const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        decodecg::CDecodePNG decoder;
        common::CInterfacePtr<ICGSurface> golden(decoder.Decode(png.data(), static_cast<int>(png.size()),
                                                                surfacefactory::GetSurfaceFactory().Get()));
        ASSERT_TRUE(golden) << path;
        // Sizes are compared before pixels because the loop runs over the built picture's bounds
        // and uses the same coordinates in the golden one.
        ASSERT_EQ(golden->GetWidth(), built->GetWidth()) << name;
        ASSERT_EQ(golden->GetHeight(), built->GetHeight()) << name;
        for (int y = 0; y < built->GetHeight(); ++y) {
            for (int x = 0; x < built->GetWidth(); ++x) {
                // Without alpha the fourth byte carries no picture data and is left out of the
                // comparison.
                const int channels = built->HasAlpha() ? 4 : 3;
                ASSERT_EQ(std::memcmp(built->GetPixelAddress(x, y), golden->GetPixelAddress(x, y), channels),
                          0)
                    << name << " differs at " << x << ", " << y;
            }
        }
    }

    CConstructionWorker worker;
};

TEST_F(ConstructionGolden, EveryShapeCommand)
{
    std::vector<int32_t> commands = {10, 18};
    // Runs up to the command count, so a command added at the end is drawn here too and needs a
    // golden picture of its own.
    for (int32_t command = 30; command < kConstructionCommandCount; ++command) {
        commands.push_back(command);
    }
    for (int32_t command : commands) {
        CConstructionProcessList list = Background();
        list.Add(ShapeStep(command));
        Check("shape_" + std::to_string(command), list);
    }
}

TEST_F(ConstructionGolden, FillsFiltersAndBlurs)
{
    CConstructionProcessList list = Background();
    const int32_t regions[][4] = {{2, 2, 14, 12},  {18, 2, 14, 12},  {34, 2, 12, 12},
                                  {2, 17, 14, 12}, {18, 17, 14, 12}, {34, 17, 12, 12}};
    const int32_t commands[] = {3, 4, 5, 6, 16, 17};
    // One command per cell in two rows of three. The step is made as a fill with alpha and only
    // its command number is replaced, so all six share colour and alpha.
    for (int i = 0; i < 6; ++i) {
        CConstructionProcess s =
            CConstructionProcess::FillWithAlpha(regions[i][2], regions[i][3], 230, 60, 90, 100);
        s.command = commands[i];
        s.destination[0] = regions[i][0];
        s.destination[1] = regions[i][1];
        list.Add(s);
    }
    CConstructionProcess grey = CConstructionProcess::Fill(16, 32, 0, 0, 0);
    grey.command = 15;
    list.Add(grey);
    // The blurs come last and work on what the earlier steps drew. The same step is used twice:
    // command 27 on a band 16 high, then command 28 with its top moved to 16, the lower half.
    CConstructionProcess blur = CConstructionProcess::Fill(kWidth, 16, 0, 0, 0);
    blur.command = 27;
    blur.blur = 3;
    list.Add(blur);
    blur.command = 28;
    blur.destination[1] = 16;
    list.Add(blur);
    Check("fills", list);
}

TEST_F(ConstructionGolden, TextInItsFourPuts)
{
    StartTextSurfaces();
    CConstructionProcessList list = Background();
    for (int32_t command : {7, 8, 23, 24}) {
        // Odd commands start at x 26 and even ones at x 2; commands below 20 go in the upper 16
        // rows, the others in the lower. The glyphs are 6 + 8 + 10 + 4 = 28 wide, so text from x
        // 26 runs past the right edge at 48. The bytes 81 5C are the full-width dash, whose second
        // byte equals a backslash.
        CConstructionProcess text = CConstructionProcess::Text(2 + (command % 2) * 24, command < 20 ? 0 : 16,
                                                               "XY\x81\x5CZ", PackFont(), 1, 0);
        text.command = command;
        list.Add(text);
    }
    Check("text", list);
}

TEST_F(ConstructionGolden, CGSteps)
{
    common::CInterfacePtr<surfacefactory::CSurface> picture = cgtest::Solid(16, 12, {0, 0, 0, 0});
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = picture->GetPixelAddress(x, y);
            p[0] = static_cast<uint8_t>(x * 16);
            p[1] = static_cast<uint8_t>(y * 20);
            p[2] = 200;
            // Alpha runs from 60 to 60 + 15 * 12 = 240, and the colours reach at most 240 and 220,
            // so nothing wraps in a byte.
            p[3] = static_cast<uint8_t>(60 + x * 12);
        }
    }
    // The picture must be in the archive before the CG manager is started over it.
    archive->Add("pic", cgtest::QNT(*picture.Get()));
    StartCGManager();
    CConstructionProcessList list = Background();
    const int32_t commands[] = {11, 12, 13, 14, 19, 20, 21, 22, 29};
    // Cells are 12 wide and 11 high, four to a row, so the ninth step lands at (0, 22).
    // Interpolation alternates between 1 and 2 from step to step.
    for (int i = 0; i < 9; ++i) {
        CConstructionProcess s = CConstructionProcess::CGPartCopy("pic", 10, 8, 12, 9);
        s.command = commands[i];
        s.source[0] = 2;
        s.source[1] = 1;
        s.destination[0] = (i % 4) * 12;
        s.destination[1] = (i / 4) * 11;
        s.interpolation = static_cast<uint8_t>(1 + i % 2);
        list.Add(s);
    }
    Check("cg", list);
}

}  // namespace
}  // namespace partsengine
