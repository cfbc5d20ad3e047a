// Writes the file list "InstallFiles.ini" of a medium: each file's size and CRC-32.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup/common/install_settings.h"

// Standard CRC-32 (reflected polynomial 0xEDB88320); start with 0xFFFFFFFF and invert at the end.
std::uint32_t UpdateCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

// Reads each file below the source folder for its size and CRC; false when one cannot be read.
bool MeasureInstallFiles(const std::string& sourceFolder, const std::vector<std::string>& paths,
                         std::vector<InstallFileEntry>& list);
std::string FormatInstallFileList(const std::vector<InstallFileEntry>& list);
