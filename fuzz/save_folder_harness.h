// A save folder of the fuzzing process's own, made at the first input and
// removed at exit, so parallel runs never read each other's files.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#include "platform/host_fs.h"
#include "vmlib/savedata/save_data.h"

namespace fuzzharness {

struct ScratchSaveFolder {
    explicit ScratchSaveFolder(const std::string& tag)
        : path(std::filesystem::temp_directory_path() /
               ("veyra-fuzz-" + tag + "-" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(path);
        std::string engine;
        if (platform::ToEnginePath(path.string(), engine)) {
            savedata::g_SaveFolderPath = engine + "\\";
        }
    }
    ~ScratchSaveFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

}  // namespace fuzzharness
