#include "parts/core/input_controller.h"

#include <gtest/gtest.h>

#include "base/file_image.h"

namespace partsengine {
namespace {

TEST(InputControllerSave, RoundTripsAndRefusesShortStreams)
{
    CGUIInputController written(nullptr);
    written.Start();
    fileimage::CFileImageMaker maker;
    written.Save(maker);
    ASSERT_EQ(maker.bytes.size(), 10u);

    CGUIInputController read(nullptr);
    fileimage::CFileImageAnalyser analyser(maker.bytes);
    EXPECT_TRUE(read.Load(analyser));
    EXPECT_TRUE(read.IsStarted());

    for (size_t size = 0; size < maker.bytes.size(); ++size) {
        fileimage::CFileImageAnalyser shortStream(maker.bytes.data(), size);
        EXPECT_FALSE(read.Load(shortStream)) << size;
    }
}

}  // namespace
}  // namespace partsengine
