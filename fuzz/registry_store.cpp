// The settings store's reader over arbitrary store files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/registry_store.h"
#include "seed_writer.h"

namespace {

// One scratch folder per run, removed when the program ends.
struct ScratchFolder {
    // The random number in the name keeps runs side by side apart. The folder must exist before a
    // store file can be opened in it.
    ScratchFolder()
        : path(std::filesystem::temp_directory_path() /
               ("veyra-fuzz-registry-" + std::to_string(std::random_device{}())))
    {
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static, so one folder serves all inputs of the process and goes at exit.
    static const ScratchFolder folder;
    platform::RegistryStore store(folder.path.string());
    // The store is made first because it names the file. Opening with "wb" empties that file, so
    // what the SetString below wrote for the previous input does not carry over.
    if (std::FILE* file = std::fopen(store.FilePath().c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    std::vector<std::string> names;
    std::vector<platform::RegistryValue> values;
    std::string text;
    std::uint32_t number = 0;
    store.EnumerateSubkeys("HKCU", names);
    store.EnumerateValues("HKCU", values);
    store.GetString("HKCU\\Software", "a", text);
    store.GetInteger("HKCU", "n", number);
    // The write comes last, so that the reads above meet the input and not a changed store.
    store.SetString("HKCU\\New", "a", "b");
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    // Local, unlike the folder above: it is removed on return, by which time the bytes have been
    // copied out.
    const ScratchFolder scratch;
    platform::RegistryStore store(scratch.path.string());
    if (!store.SetString("HKCU\\Software\\Game", "name", "value") || !store.SetInteger("HKCU", "n", 7) ||
        !store.SetString("HKLM\\Software", "path", "C:\\Game")) {
        return false;
    }
    std::ifstream in(store.FilePath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty result counts as failure, which also covers a store file that could not be opened.
    return !bytes.empty() && fuzzharness::WriteSeed(folder, "store", bytes);
}
