#include "exwrite/ex_write_command.h"

#include <cstdint>

#include "base/file.h"
#include "data/ex_analyser.h"
#include "data/ex_binary_writer.h"
#include "data/ex_define_factory.h"

namespace exwrite {

bool WriteDefinitions(const std::vector<std::string>& inputs, const std::string& output, std::string& log)
{
    exfile::CDefineDataFactory set;
    exfile::CEXAnalyser analyser;
    for (const std::string& input : inputs) {
        const bool folder = filesystem::FolderExists(input);
        if (!folder && !filesystem::FileExists(input)) {
            log = "no such file or folder: " + input;
            return false;
        }
        if (!(folder ? analyser.LoadTextFolder(set, input, nullptr)
                     : analyser.LoadTextFile(set, input, nullptr))) {
            log = analyser.TakeLog();
            return false;
        }
    }
    std::vector<std::uint8_t> bytes;
    if (!exfile::WriteBinary(set, bytes)) {
        log = "a table's rows differ in length";
        return false;
    }
    if (!filesystem::WriteFileFromMemory(output, bytes.data(), static_cast<std::int32_t>(bytes.size()))) {
        log = "cannot write " + output;
        return false;
    }
    return true;
}

}  // namespace exwrite
