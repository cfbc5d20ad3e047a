// Save blocks, dumps and definition data of the control models for their
// tests: the models' own writers, and definition text the reader parses.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "data/ex_reader_factory.h"
#include "parts/controls/dump_text.h"
#include "parts/core/gui_view.h"
#include "support/source_path.h"

namespace controltest {

// The folder of the controls' golden pictures.
inline std::filesystem::path GoldenFolder()
{
    return testsupport::SourcePath("tests/parts/controls/golden");
}

// Whether this run writes the golden pictures again (VEYRA_UPDATE_GOLDEN=1) instead of comparing.
inline bool UpdatingGoldens()
{
    const char* value = std::getenv("VEYRA_UPDATE_GOLDEN");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Definition data of one part "P" whose lines are given as a dump writes
// them ("key = value", one per line).
class CEXText {
public:
    explicit CEXText(const std::string& lines)
    {
        std::string text = "P\r\n";
        size_t start = 0;
        while (start < lines.size()) {
            size_t end = lines.find('\n', start);
            if (end == std::string::npos) {
                end = lines.size();
            }
            std::string line = lines.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!line.empty()) {
                text += "*\t" + line + "\r\n";
            }
            start = end + 1;
        }
        text_ = text;
        reader_ = exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(text_.data()), text_.size());
    }
    common::CEXTreeReader Tree() const
    {
        auto* root = dynamic_cast<IEXTreeReader*>(reader_.Get());
        return common::CEXTreeReader(root != nullptr ? root->FindEntry("P") : nullptr);
    }
    bool Parsed() const { return reader_.Get() != nullptr; }

private:
    std::string text_;
    common::CInterfacePtr<IEXReader> reader_;
};

inline std::vector<uint8_t> SaveBlock(const partsengine::CGUIView& view)
{
    fileimage::CFileImageMaker maker;
    EXPECT_TRUE(view.Save(maker));
    return maker.bytes;
}

template <class Model>
std::string DumpOf(const Model& model)
{
    std::string out;
    partsengine::CDumpText dump("", out);
    model.Dump(dump);
    return out;
}

// A load cut at every byte fails; from `keptFrom` bytes on, the first field
// read before the cut is kept.
template <class Model>
void ExpectEveryCutFails(const std::vector<uint8_t>& block, int32_t version,
                         const std::function<int32_t(const Model&)>& firstField, int32_t expected,
                         size_t keptFrom = 4)
{
    for (size_t cut = 0; cut < block.size(); ++cut) {
        std::vector<uint8_t> part(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut));
        fileimage::CFileImageAnalyser in(part);
        Model model;
        EXPECT_FALSE(model.Load(version, in)) << "cut at " << cut;
        if (cut >= keptFrom) {
            EXPECT_EQ(firstField(model), expected) << "cut at " << cut;
        }
    }
}

}  // namespace controltest
