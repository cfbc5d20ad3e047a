// The definition tree "P" that a test writes as text: its lines follow with the prefix "*\t", and the tree
// reads them as a part's definition reader would.
#pragma once

#include <cstdint>
#include <string>

#include "base/ex_reader.h"
#include "data/ex_reader_factory.h"

namespace testsupport {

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

}  // namespace testsupport
