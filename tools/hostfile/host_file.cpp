/*
 * Converts a UTF-8 host path to the engine's form and hands the bytes to the engine's file writer,
 * which is given a signed 32-bit size.
 */
#include "hostfile/host_file.h"

#include <cstdint>
#include <limits>

#include "base/file.h"
#include "base/sjis.h"
#include "base/string_util.h"

namespace hostfile {

bool HostToEnginePath(const std::string& hostPath, std::string& enginePath)
{
    if (!common::UTF8ToSJIS(enginePath, hostPath)) {
        return false;
    }
    for (std::size_t i = 0; i < enginePath.size(); ++i) {
        // Skips the trail byte together with its lead byte, so only single-byte characters are
        // compared with '/'.
        if (common::IsSJISLeadByte(enginePath[i])) {
            ++i;
        } else if (enginePath[i] == '/') {
            enginePath[i] = '\\';
        }
    }
    return true;
}

bool WriteHostFile(const std::string& hostPath, const void* data, std::size_t size)
{
    std::string path;
    // Tested before the cast below, which could not hold a larger size.
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
        !HostToEnginePath(hostPath, path)) {
        return false;
    }
    return filesystem::WriteFileFromMemory(path, data, static_cast<std::int32_t>(size));
}

}  // namespace hostfile
