/*
 * Checks which picture of a numbered sequence a frame shows, and how the file names of such
 * pictures are formed.
 */
#include "parts/animation/flat_picture_sequence.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using partsengine::SelectSequencePicture;

// Collects the picks for frames 0 up to frames - 1, so a row can spell out a whole run.
std::vector<int32_t> Sequence(int32_t framesPerPicture, int32_t loopMode, int32_t count, int32_t frames)
{
    std::vector<int32_t> pictures;
    for (int32_t f = 0; f < frames; ++f) {
        pictures.push_back(SelectSequencePicture(f, framesPerPicture, loopMode, count));
    }
    return pictures;
}

TEST(FlatPictureSequenceTest, LoopModes)
{
    struct Case {
        int32_t framesPerPicture, loopMode, count, frames;
        std::vector<int32_t> pictures;
    };
    // Mode 2 runs back and forth without repeating the ends: 4 pictures make a turn of 6 frames,
    // so frame 4 shows picture 2. An empty sequence gives -1.
    const std::vector<Case> cases = {
        {3, 1, 4, 13, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0}},
        {1, 2, 4, 8, {0, 1, 2, 3, 2, 1, 0, 1}},
        {3, 0, 4, 14, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3}},
        {1, 2, 2, 4, {0, 1, 0, 1}},
        {2, 3, 5, 6, {0, 0, 0, 0, 0, 0}},
        {1, 1, 1, 3, {0, 0, 0}},
        // Modes the format does not know clamp like mode 0.
        {1, 4, 3, 5, {0, 1, 2, 2, 2}},
        {1, -7, 3, 5, {0, 1, 2, 2, 2}},
        {1, 1, 0, 2, {-1, -1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sequence(c.framesPerPicture, c.loopMode, c.count, c.frames), c.pictures)
            << c.loopMode << " of " << c.count;
    }
    // Three pictures make a turn of 4; INT32_MAX % 4 is 3, which is past the middle, so picture 4
    // - 3 = 1 is expected.
    EXPECT_EQ(SelectSequencePicture(INT32_MAX, 1, 2, 3),
              static_cast<int32_t>((INT32_MAX % 4) < 3 ? INT32_MAX % 4 : 4 - INT32_MAX % 4));
    EXPECT_EQ(SelectSequencePicture(-5, 1, 1, 3), 0);
}

TEST(FlatPictureSequenceTest, NumberedNames)
{
    EXPECT_EQ(partsengine::SequencePictureName("dir\\walk.png", 1), "dir\\walk_01.png");
    // Numbers are padded to two digits and the extension becomes lower case.
    EXPECT_EQ(partsengine::SequencePictureName("walk.PNG", 10), "walk_10.png");
    EXPECT_EQ(partsengine::SequencePictureName("walk", 123), "walk_123.");
}

}  // namespace
