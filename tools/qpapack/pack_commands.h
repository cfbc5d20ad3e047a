// The packer's three commands over engine paths: pack a folder or a list of
// files, list an archive, extract an archive without ever writing outside the
// target folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/qpa_table.h"

namespace qpapack {

// A command-line path (UTF-8, '/') as an engine path (Shift_JIS, '\\').
bool HostToEnginePath(const std::string& hostPath, std::string& enginePath);

// Every file below the folder, named by its path relative to the folder.
bool PackFolder(const std::string& folder, const std::string& archive, std::uint32_t version,
                std::string& error);
// The 3-D archive's form of PackFolder: each file in a ZLB container (a ".qnt"
// picture as it is) under its own path with the container's suffix, and an
// empty "HasMotion" entry in every folder that holds a ".mot" file.
bool PackFolderZlb(const std::string& folder, const std::string& archive, std::uint32_t version,
                   std::string& error);
// Each file named by its path as given when that is relative, else by its file name.
bool PackFiles(const std::vector<std::string>& files, const std::string& archive, std::uint32_t version,
               std::string& error);

bool ListArchive(const std::string& archive, std::vector<qpafactory::SArchiveEntry>& entries,
                 std::string& error);

// The entry name as a path below the target folder, '\\'-separated; false for a
// name that could land elsewhere: empty, absolute, with a drive, "." or ".."
// components, empty components or control characters.
bool MakeExtractPath(const std::string& entryName, std::string& relativePath);

// Writes each entry below the folder. An unsafe name or an unreadable entry is
// skipped and noted in problems; false when any was skipped or the archive
// cannot be read.
bool ExtractArchive(const std::string& archive, const std::string& folder,
                    std::vector<std::string>& problems);

}  // namespace qpapack
