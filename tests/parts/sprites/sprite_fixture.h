// The services a drawing surface stands on, for the sprite tests: the
// process-wide surface factory, pixel operations and CG manager over a memory
// archive whose pictures the tests write with the picture and container
// writers, and a parts screen of 200 x 100 with its default projection.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/thread.h"
#include "images/cg_components.h"
#include "images/cg_manager.h"
#include "images/cg_manager_fixture.h"
#include "parts/core/draw_state.h"
#include "parts/core/draw_transform.h"
#include "parts/core/projection.h"
#include "parts/sprites/sprite_surface.h"

namespace spritetest {

using cgtest::Bytes;
using cgtest::Colour;
using Holder = common::CInterfacePtr<ISurface>;

inline constexpr Colour kRed = {255, 0, 0, 255};

inline constexpr int32_t kScreenWidth = 200;
inline constexpr int32_t kScreenHeight = 100;

// The memory archive, except that reading the whole entry "slow" waits for the
// gate, so a test sees an asynchronous load before its picture arrives (the
// head that the info record needs is read at once).
class CGatedArchive : public common::SuicideRefCounter<IQPAFile> {
public:
    explicit CGatedArchive(qpapack::CMemoryArchive* inner)
        : inner_(common::CInterfacePtr<IQPAFile>::Share(inner))
    {
        entered.Create();
        gate.Create();
    }

    common::CInterfacePtr<IMemory> Read(const char* name, std::uint32_t maxSize) override
    {
        if (maxSize == 0 && std::string(name) == "slow") {
            entered.Set();
            gate.Wait();
        }
        return inner_->Read(name, maxSize);
    }
    common::CInterfacePtr<IMemory> Read(const char* name) override { return Read(name, 0); }
    bool Exists(const char* name) override { return inner_->Exists(name); }
    std::int32_t GetCount() override { return inner_->GetCount(); }
    void GetName(IString* out, std::int32_t index) override { inner_->GetName(out, index); }
    std::int32_t FindContaining(const char* pattern) override { return inner_->FindContaining(pattern); }
    std::int32_t FindStartingWith(const char* pattern) override { return inner_->FindStartingWith(pattern); }
    std::int32_t FindEndingWith(const char* pattern) override { return inner_->FindEndingWith(pattern); }
    std::int32_t GetFoundCount() override { return inner_->GetFoundCount(); }
    void GetFoundName(IString* out, std::int32_t index) override { inner_->GetFoundName(out, index); }

    thread::CEvent entered;
    thread::CEvent gate;

private:
    common::CInterfacePtr<IQPAFile> inner_;
};

// A width x height surface from its pixels, row by row, each {r, g, b, a}.
inline Holder Pixels(int width, int height, const std::vector<Colour>& pixels)
{
    auto surface = cgtest::Solid(width, height, {0, 0, 0, 0});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Colour& c = pixels[static_cast<size_t>(y * width + x)];
            std::memcpy(surface->GetPixelAddress(x, y), c.data(), 4);
        }
    }
    return Holder(surface.Detach());
}

inline Colour At(ISurface* surface, int x, int y)
{
    return cgtest::PixelAt(surface, x, y);
}

class CSpriteTest : public cgtest::CGManagerTest {
protected:
    void SetUp() override
    {
        CGManagerTest::SetUp();
        partsengine::SetPartsScreenSize(kScreenWidth, kScreenHeight);
        partsengine::CreateDefaultProjection(kScreenWidth, kScreenHeight);
    }

    void TearDown() override
    {
        if (gated) {
            gated->gate.Set();
        }
        cgmanager::ReleaseCGManager();
        gated.Reset();
        CGManagerTest::TearDown();
    }

    // The process-wide CG manager over the archive as filled so far.
    void StartGlobal()
    {
        gated = common::CInterfacePtr<CGatedArchive>(new CGatedArchive(archive.Get()));
        ASSERT_TRUE(cgmanager::CreateCGManager());
        ASSERT_TRUE(cgmanager::InitCGManager(common::CInterfacePtr<IQPAFile>::Share(gated.Get()), false));
    }

    void AddPicture(const std::string& name, const Holder& picture)
    {
        archive->Add(name, cgtest::QNT(*picture.Get()));
    }

    static bool WaitIdle()
    {
        for (int i = 0; i < 30000; ++i) {
            if (!cgmanager::GetCGManager()->IsBusy()) {
                return true;
            }
            thread::Sleep(1);
        }
        return false;
    }

    // A draw state at the screen's top-left corner, the engine's default otherwise.
    static partsengine::SPartsDrawState StateAt(float x, float y)
    {
        partsengine::SPartsDrawState state;
        partsengine::SPartsDrawParameters p;
        p.x = x;
        p.y = y;
        state.Combine(p);
        return state;
    }

    common::CInterfacePtr<CGatedArchive> gated;
};

}  // namespace spritetest
