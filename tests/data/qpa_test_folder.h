// A scratch game folder for the archive tests: made fresh for each test, set as
// the base folder, removed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "support/unique_name.h"

namespace qpatest {

// Keeps two spellings of one path: m_host for std::filesystem and m_engine, with backslashes, for
// the engine.
class CGameFolder {
public:
    CGameFolder()
    {
        m_host = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_qpa");
        std::filesystem::create_directories(m_host);
        m_engine = m_host.string();
        for (char& c : m_engine) {
            if (c == '/') {
                c = '\\';
            }
        }
        filesystem::SetBaseFolder(m_engine);
    }
    ~CGameFolder()
    {
        // The error_code overload reports failure instead of throwing, which in a destructor would
        // end the process.
        std::error_code ignored;
        std::filesystem::remove_all(m_host, ignored);
    }
    // A copy would delete the same folder a second time, perhaps while the other object still uses
    // it.
    CGameFolder(const CGameFolder&) = delete;
    CGameFolder& operator=(const CGameFolder&) = delete;

    const std::filesystem::path& Host() const { return m_host; }
    // The folder as an engine path.
    const std::string& Engine() const { return m_engine; }

    void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        // Makes the subfolders in a name such as cg/a.bin, because ofstream does not create
        // directories.
        std::filesystem::create_directories((m_host / name).parent_path());
        std::ofstream out(m_host / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::vector<std::uint8_t> ReadFile(const std::string& name) const
    {
        // A file that cannot be opened gives an empty vector, the same as an empty file.
        std::ifstream in(m_host / name, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path m_host;
    std::string m_engine;
};

// Repeatable test data: with seed 1, byte 1 is 131 + 7 = 138. The i >> 8 term breaks the 256-byte
// period: byte 256 is 7 ^ 1 = 6, while byte 0 is 7.
inline std::vector<std::uint8_t> Bytes(std::uint32_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 131u + seed * 7u) ^ (i >> 8));
    }
    return bytes;
}

}  // namespace qpatest
