/*
 * Checks that shader parameter records compare and copy with their alpha test flag, and that each
 * filter setter clears the record before choosing its pass and mode.
 */
#include "graphics/shader_param.h"

#include <gtest/gtest.h>

namespace {

using graphengine::CShaderParam;

TEST(ShaderParamTest, RecordsThatDifferOnlyInTheAlphaTestAreNotEqual)
{
    CShaderParam source;
    source.SetShadeOff(true, false, 7);
    CShaderParam a;
    CShaderParam b;
    // Both captures use the same source, so the flag passed beside it is the only thing that can
    // make the records differ.
    a.Capture(source, true);
    b.Capture(source, false);
    EXPECT_FALSE(a.Equals(b));
    b.CopyFrom(a);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_TRUE(b.GetAlphaTest());
    EXPECT_EQ(b.GetShadeOffNumber(), 7);
    EXPECT_EQ(b.GetShadeOffG(), 1);
    EXPECT_EQ(b.GetShadeOffW(), 0);
}

TEST(ShaderParamTest, FilterSettersResetEverythingAndSetPassAndMode)
{
    struct Case {
        void (*set)(CShaderParam&);
        int pass;
        int mode;
    };
    const Case cases[] = {{[](CShaderParam& p) { p.SetShadeOff(true, true, 3); }, 20, 2},
                          {[](CShaderParam& p) { p.SetDepthOfField(); }, 20, 3},
                          {[](CShaderParam& p) { p.SetSSAO(); }, 20, 4},
                          {[](CShaderParam& p) { p.SetBicubic(); }, 30, 5}};
    for (const Case& c : cases) {
        CShaderParam param;
        // Old shade-off values go in first so that a setter which fails to clear them is caught:
        // the number 9 must read 0 after SetDepthOfField, SetSSAO or SetBicubic.
        param.SetShadeOff(true, true, 9);
        c.set(param);
        EXPECT_EQ(param.GetPassNumber(), c.pass);
        EXPECT_EQ(param.GetMode(), c.mode);
        EXPECT_EQ(param.IsShadeOff(), c.mode == 2);
        EXPECT_EQ(param.IsDepthOfField(), c.mode == 3);
        EXPECT_EQ(param.IsSSAO(), c.mode == 4);
        EXPECT_EQ(param.IsBicubic(), c.mode == 5);
        EXPECT_FALSE(param.IsShadowMap());
        if (c.mode != 2) {
            EXPECT_EQ(param.GetShadeOffNumber(), 0);
            EXPECT_EQ(param.GetShadeOffG(), 0);
        }
    }
}

}  // namespace
