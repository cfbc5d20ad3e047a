// Builds of step lists over the process-wide surface factory, pixel operations and a CG manager whose
// archive the test fills, with the debug output captured.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sjis_literal.h"
#include "fontpack/font_pack_writer.h"
#include "images/cg_components.h"
#include "images/cg_manager.h"
#include "images/cg_manager_fixture.h"
#include "images/text_surface_manager.h"
#include "parts/construction/construction_process.h"
#include "parts/construction/construction_worker.h"

namespace partsengine {

class ConstructionTest : public cgtest::CGManagerTest {
protected:
    void TearDown() override
    {
        if (textStarted_) {
            textsurface::DestroyDashTextSurfaceCreater();
            textsurface::DestroyTextSurfaceManager();
        }
        cgmanager::ReleaseCGManager();
        cgtest::CGManagerTest::TearDown();
    }

    // Text of the game's font pack, drawn at a quarter of the pack's size: X 6, Y 8, Z 4 and the
    // full-width dash 10 pixels wide, all 16 high and solid.
    void StartTextSurfaces()
    {
        auto solid = [](uint32_t code, int width) {
            fontpack::SGlyph glyph;
            glyph.code = code;
            glyph.width = width;
            std::vector<uint8_t> ink(static_cast<size_t>(width) * 64, 255);
            glyph.rows = fontpack::PackRows(ink.data(), width, 64, width);
            return glyph;
        };
        WriteFile("font.fnl",
                  fontpack::WritePack({fontpack::SFont{{fontpack::SSize{
                      64, {}, {solid('X', 24), solid('Y', 32), solid('Z', 16), solid(0x815C, 40)}}}}}));
        ASSERT_TRUE(textsurface::CreateTextSurfaceManager());
        textStarted_ = true;
        ASSERT_TRUE(textsurface::InitTextSurfaceManager());
        textsurface::SetFontPackPath("font.fnl");
    }

    static textsurface::CTextSurfaceProperty PackFont()
    {
        return textsurface::CTextSurfaceProperty(textsurface::kExternalFontBase, 16, 255, 255, 255, 0, 0, 0,
                                                 0, 0);
    }

    // The global CG manager over the archive as filled so far.
    void StartCGManager()
    {
        ASSERT_TRUE(cgmanager::CreateCGManager());
        ASSERT_TRUE(cgmanager::InitCGManager(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), false));
    }

    // The lines the steps wrote.
    std::vector<std::string> StepMessages() const
    {
        std::vector<std::string> messages;
        for (const std::string& text : LogTexts()) {
            if (text.rfind("【構築手順】"_sj, 0) == 0) {
                messages.push_back(text);
            }
        }
        return messages;
    }

private:
    bool textStarted_ = false;

protected:
    static CConstructionProcessList List(std::initializer_list<CConstructionProcess> steps)
    {
        CConstructionProcessList list;
        for (const CConstructionProcess& step : steps) {
            list.Add(step);
        }
        return list;
    }

    static CConstructionProcess Step(int32_t command)
    {
        CConstructionProcess step;
        step.command = command;
        return step;
    }
};

}  // namespace partsengine
