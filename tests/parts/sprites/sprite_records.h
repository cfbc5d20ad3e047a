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

namespace spritetest {

// The tree "P" of definition text: its lines follow with the prefix "*\t".
class CEXTree {
public:
    explicit CEXTree(const std::string& body)
    {
        const std::string source = "P\r\n" + body;
        reader_ =
            exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    }
    common::CEXTreeReader Tree() const
    {
        auto* root = dynamic_cast<IEXTreeReader*>(reader_.Get());
        return common::CEXTreeReader(root != nullptr ? root->FindEntry("P") : nullptr);
    }

private:
    common::CInterfacePtr<IEXReader> reader_;
};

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
