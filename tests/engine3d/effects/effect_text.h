// Particle effect definitions for the tests, built as a definition set, written as
// definition text by the project's writer and read back through the 3-D
// definition reader, as the engine reads them from its data.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/interface_ptr.h"
#include "base/sjis_literal.h"
#include "data/ex_binary_writer.h"
#include "data/ex_define_factory.h"
#include "data/ex_text_writer.h"
#include "engine3d/core/lumbo_ex_reader.h"

namespace effecttest {

using namespace sjis::literals;

// One key row: frame, type, then the value columns.
struct SRow {
    int frame;
    int type;
    std::vector<float> values;
};

class CEffectText {
public:
    // An empty effect name puts the keys at the top of the tree, as an
    // effect's own definition file holds them.
    explicit CEffectText(std::string effect = "fx") : effect_(std::move(effect)) {}

    // Paths below the effect's tree, "." between names.
    void Int(const std::string& path, int value) { ASSERT_TRUE(set_.SetIntValue(Make(path), value)) << path; }
    void Float(const std::string& path, float value) { Make(path)->SetFloat(value); }
    void String(const std::string& path, const std::string& value) { Make(path)->SetString(value); }
    void Floats(const std::string& path, std::initializer_list<float> values)
    {
        for (float value : values) {
            ASSERT_TRUE(set_.AppendArrayFloat(Full(path), value)) << path;
        }
    }
    void Ints(const std::string& path, std::initializer_list<int> values)
    {
        for (int value : values) {
            ASSERT_TRUE(set_.AppendArrayInt(Full(path), value)) << path;
        }
    }
    // A key table: integer frame and type columns and `columns` float columns.
    void Keys(const std::string& path, int columns, const std::vector<SRow>& rows)
    {
        const std::string full = Full(path);
        ASSERT_TRUE(set_.AddIntColumn(full, "frame", false));
        ASSERT_TRUE(set_.AddIntColumn(full, "type", false));
        for (int c = 0; c < columns; ++c) {
            ASSERT_TRUE(set_.AddFloatColumn(full, "v" + std::to_string(c)));
        }
        for (const SRow& row : rows) {
            ASSERT_TRUE(set_.AppendTableInt(full, row.frame));
            ASSERT_TRUE(set_.AppendTableInt(full, row.type));
            for (int c = 0; c < columns; ++c) {
                ASSERT_TRUE(set_.AppendTableFloat(
                    full, c < static_cast<int>(row.values.size()) ? row.values[c] : 0.0f));
            }
        }
    }

    // "エミッタリスト.<node>." for the keys of one emitter node.
    static std::string Emitter(const std::string& node)
    {
        return std::string("エミッタリスト"_sj) + "." + node + ".";
    }

    std::string Text() const { return exfile::WriteDefinitionsAsText(set_); }
    // The definitions compiled, as the archive carries them beside the text.
    std::vector<uint8_t> Compiled() const
    {
        std::vector<uint8_t> bytes;
        exfile::WriteBinary(set_, bytes);
        return bytes;
    }

    // The effect's tree as the engine's reader serves it; valid while this object lives.
    IEXTreeReader* Load()
    {
        std::string problem;
        EXPECT_TRUE(exfile::CanWriteAsText(set_, problem)) << problem;
        reader_.Reset(new lumboengine::CLumboEXReader());
        EXPECT_TRUE(reader_->AddText("effects", Text())) << Text();
        return reader_->FindEntry(effect_.empty() ? "effects" : ("effects." + effect_).c_str());
    }

private:
    std::string Full(const std::string& path) const { return effect_.empty() ? path : effect_ + "." + path; }
    exfile::CDefineData* Make(const std::string& path)
    {
        exfile::CDefineData* data = set_.GetOrCreateByPath(Full(path));
        EXPECT_NE(data, nullptr) << path;
        return data;
    }

    std::string effect_;
    exfile::CDefineDataFactory set_;
    common::CInterfacePtr<lumboengine::CLumboEXReader> reader_;
};

// The full name of the key `key` of one emitter node.
inline std::string EmitterKey(const std::string& node, const char* key)
{
    return CEffectText::Emitter(node) + key;
}

}  // namespace effecttest
