// What the sprite tests read back of a sprite: its save block and its text
// dump, and the definition tree "P" that a test writes as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "data/ex_reader_factory.h"
#include "parts/core/parts_sprite.h"
#include "support/ex_tree_text.h"

namespace spritetest {

using testsupport::CEXTree;

inline std::vector<uint8_t> SaveOf(const partsengine::CStateSprite& sprite)
{
    fileimage::CFileImageMaker maker;
    EXPECT_TRUE(sprite.Save(maker));
    return maker.bytes;
}

inline std::string DumpOf(const partsengine::CStateSprite& sprite, const std::string& prefix = "")
{
    std::string out;
    EXPECT_TRUE(sprite.Dump(prefix, out));
    return out;
}

}  // namespace spritetest
