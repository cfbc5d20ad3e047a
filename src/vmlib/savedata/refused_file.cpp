/*
 * Backs up a refused save through the store's own interface, reading it whole and writing it back
 * under the backup name.
 */
#include "vmlib/savedata/refused_file.h"

#include <cstdint>
#include <vector>

#include "vmlib/savedata/save_data.h"

namespace savedata {

std::string RefusedFileName(const std::string& name)
{
    return name + ".bad";
}

bool KeepRefusedFile(ISaveData& data, const std::string& name)
{
    if (!data.Exists(name)) {
        return true;
    }
    std::vector<std::uint8_t> bytes;
    // The write runs only after a successful read, so a failed read leaves an older backup alone.
    return data.Read(name, bytes) && data.Write(RefusedFileName(name), bytes);
}

}  // namespace savedata
