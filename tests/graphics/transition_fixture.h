// A transition over the graph engine on the recording device, and readers of the vertices its effect wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "graphics/transition_type.h"
#include "graphics/view_transition.h"

namespace transitiontest {

// Base for effect tests that look at vertices rather than pixels. Run must come before Effect,
// First or Second, since Start selects the effect they read.
class TransitionTest : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        transition_ = new viewtrans::CDXTransition();
    }
    void TearDown() override
    {
        // The transition goes before the base class takes down the engine it was initialised with.
        transition_->Release();
        EngineTest::TearDown();
    }

    // Init and Start at that size, then draws once at the progress.
    void Run(int type, int width, int height, float progress)
    {
        // A failed ASSERT leaves only Run, so a test that goes on to read vertices has to check
        // for a fatal failure itself.
        ASSERT_TRUE(transition_->Init(engine_, width, height, 0));
        ASSERT_TRUE(transition_->Start(type));
        transition_->SetProgress(progress);
        ASSERT_TRUE(transition_->Draw(engine_));
    }
    viewtrans::CDXTransitionType* Effect() { return transition_->Effect(); }
    std::vector<viewtrans::STransformedVertex> Vertices(const viewtrans::CTransitionVertices& set)
    {
        // All bytes are copied into a rounded-down number of vertices, so the set must hold whole
        // vertices.
        std::vector<viewtrans::STransformedVertex> vertices(set.Bytes().size() /
                                                            sizeof(viewtrans::STransformedVertex));
        std::memcpy(vertices.data(), set.Bytes().data(), set.Bytes().size());
        return vertices;
    }
    std::vector<viewtrans::STransformedVertex> First() { return Vertices(Effect()->First()); }
    std::vector<viewtrans::STransformedVertex> Second() { return Vertices(Effect()->Second()); }

    viewtrans::CDXTransition* transition_ = nullptr;
};

inline int Alpha(const viewtrans::STransformedVertex& v)
{
    // Alpha is the top byte of the packed colour: 0x80FFFFFF gives 128.
    return static_cast<int>(v.colour >> 24);
}

}  // namespace transitiontest
