// Making definition readers from files, folders and bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/ex_reader.h"
#include "base/interface_ptr.h"

namespace exfile {

// Each returns a reader holding the only reference, or an empty pointer after a
// failed load, whose analysis log has then been shown. The text forms look up the
// debug-information file for the authoring language's constants.
common::CInterfacePtr<IEXReader> CreateReaderFromBinaryFile(const std::string& path);
common::CInterfacePtr<IEXReader> CreateReaderFromBinary(const std::uint8_t* data, std::size_t size);
common::CInterfacePtr<IEXReader> CreateReaderFromTextFolder(const std::string& folder);
common::CInterfacePtr<IEXReader> CreateReaderFromTextFile(const std::string& path);
common::CInterfacePtr<IEXReader> CreateReaderFromText(const std::uint8_t* data, std::size_t size);
// Binary when the bytes carry the binary head, text otherwise.
common::CInterfacePtr<IEXReader> CreateReaderFromMemory(const std::uint8_t* data, std::size_t size);

// Shows the reader's analysis log in a box and empties it.
void ShowAnalysisLog(const common::CInterfacePtr<IEXReader>& reader);

}  // namespace exfile
