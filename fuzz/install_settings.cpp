// The install settings reader over any bytes: "Installer.ini" and "InstallFiles.ini".
#include <cstddef>
#include <cstdint>
#include <vector>

#include "setup/common/install_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    InstallSettings settings;
    ParseInstallSettings(settings, bytes);
    std::vector<InstallFileEntry> list;
    ParseInstallFileList(list, bytes);
    return 0;
}
