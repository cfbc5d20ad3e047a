/*
 * Exercises the deferred reporting of engine errors and the cubic Bezier easing solver. A text
 * reported on the recorded main thread outside a scope is shown at once; otherwise it waits in a
 * queue that the end of a CDeferredErrorScope shows as a single notice. The queue is shared
 * between threads, and each test ends with nothing left waiting in it. The solver's results are
 * compared with a slower bisection in double precision.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine3d/core/cubic_bezier.h"
#include "engine3d/core/engine_error.h"
#include "notice_recorder.h"

namespace lumboengine {
namespace {

using Texts = std::vector<std::string>;

class LumboAppErrorReport : public ::testing::Test {
protected:
    // The thread that runs the test must be recorded first, since reports are handled by whether
    // they come from it.
    void SetUp() override { RecordMainThread(); }
    engine3dtest::CNoticeRecorder notices;
};

void ReportFromAnotherThread(const std::string& text)
{
    std::thread job([&text] { ReportEngineError(text); });
    // Joining here keeps text alive for the lambda's reference and completes the report before the
    // caller goes on.
    job.join();
}

TEST_F(LumboAppErrorReport, MainThreadOutsideAScopeShowsAtOnceAndAnswersFalse)
{
    EXPECT_FALSE(ReportEngineError("first"));
    EXPECT_EQ(notices.Texts(), Texts{"first"});
}

TEST_F(LumboAppErrorReport, OneScopeJoinsMainAndJobThreadTextsIntoOneNotice)
{
    {
        CDeferredErrorScope scope;
        ReportEngineError("main");
        ReportFromAnotherThread("job");
        EXPECT_TRUE(notices.Texts().empty());
    }
    // Queued texts each end in a newline, while a text shown at once has none.
    EXPECT_EQ(notices.Texts(), Texts{"main\njob\n"});
    // The scope handed its texts over: the next one has nothing to show.
    {
        CDeferredErrorScope empty;
    }
    EXPECT_EQ(notices.Texts().size(), 1u);
}

TEST_F(LumboAppErrorReport, JobThreadTextsWaitForTheNextScopeToEnd)
{
    ReportFromAnotherThread("loaded late");
    EXPECT_TRUE(notices.Texts().empty());
    // An immediate report does not flush the queue: the job's text stays behind until a scope
    // ends.
    ReportEngineError("now");
    EXPECT_EQ(notices.Texts(), Texts{"now"});
    {
        CDeferredErrorScope scope;
    }
    EXPECT_EQ(notices.Texts(), (Texts{"now", "loaded late\n"}));
}

TEST_F(LumboAppErrorReport, NestedScopesKeepQueuingUntilTheOuterFlagComesBack)
{
    {
        CDeferredErrorScope outer;
        {
            CDeferredErrorScope inner;
            ReportEngineError("inner");
        }
        // The inner end showed its texts and gave back the flag it found: off.
        ReportEngineError("outer");
        EXPECT_EQ(notices.Texts(), Texts{"inner\n"});
    }
    EXPECT_EQ(notices.Texts(), (Texts{"inner\n", "outer\n"}));
    ReportEngineError("after");
    EXPECT_EQ(notices.Texts().back(), "after");
}

// The curve by a bisection run to the end, in double precision.
double ReferenceY(const SBezierControlPoints& p, double x)
{
    const auto bezier = [](double t, double a, double b) {
        const double u = 1.0 - t;
        return 3.0 * t * u * u * a + 3.0 * t * t * u * b + t * t * t;
    };
    double low = 0.0;
    double high = 1.0;
    // Sixty halvings shrink the interval to 2^-60. The search relies on x rising with t, which
    // holds for control x values from 0 to 1.
    for (int i = 0; i < 60; ++i) {
        const double middle = (low + high) / 2.0;
        (bezier(middle, p.x1, p.x2) < x ? low : high) = middle;
    }
    return bezier((low + high) / 2.0, p.y1, p.y2);
}

TEST(LumboAppEasing, AllZeroControlPointsAreTheStraightLine)
{
    for (float x : {-0.5f, 0.0f, 0.25f, 0.7f, 1.0f, 3.0f}) {
        // Starting at -1 shows that the solver writes the count even when it evaluates nothing.
        int evaluations = -1;
        EXPECT_EQ(SolveCubicBezier({}, x, &evaluations), x);
        EXPECT_EQ(evaluations, 0);
    }
}

TEST(LumboAppEasing, EndsAreExactAfterOneEvaluation)
{
    const SBezierControlPoints curves[] = {
        {0.25f, 0.1f, 0.25f, 1.0f}, {0.42f, 0.0f, 0.58f, 1.0f}, {1, 0, 0, 1}};
    for (const SBezierControlPoints& curve : curves) {
        for (float x : {0.0f, 1.0f}) {
            int evaluations = 0;
            EXPECT_EQ(SolveCubicBezier(curve, x, &evaluations), x);
            EXPECT_EQ(evaluations, 1);
        }
    }
}

TEST(LumboAppEasing, StopsWithinSixteenEvaluationsNearTheCurve)
{
    const SBezierControlPoints curves[] = {{0.25f, 0.1f, 0.25f, 1.0f},
                                           {0.42f, 0.0f, 0.58f, 1.0f},
                                           {0.9f, 0.1f, 0.1f, 0.9f},
                                           {0.0f, 0.8f, 1.0f, 0.2f}};
    bool sawTheLimit = false;
    for (const SBezierControlPoints& curve : curves) {
        for (int i = 1; i < 100; ++i) {
            const float x = static_cast<float>(i) / 100.0f;
            int evaluations = 0;
            const float y = SolveCubicBezier(curve, x, &evaluations);
            EXPECT_GE(evaluations, 1);
            EXPECT_LE(evaluations, 16);
            // At least one point has to use all sixteen evaluations, or the limit would go
            // untested.
            sawTheLimit = sawTheLimit || evaluations == 16;
            // Sixteen halvings leave t within 2^-15 of the answer.
            EXPECT_NEAR(y, ReferenceY(curve, x), 5e-4) << "x " << x;
        }
    }
    EXPECT_TRUE(sawTheLimit);
}

}  // namespace
}  // namespace lumboengine
