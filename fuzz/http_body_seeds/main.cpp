// Writes the seed corpus of fuzz_http_body into the folder given: bodies as a
// server sends them (a byte, a little-endian int and float, strings), an
// address, and letter pairs made by the library's encoder.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "vmlib/httpdownloader/http_downloader.h"

namespace {

bool Write(const std::string& folder, const char* name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_http_body_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    fileimage::CFileImageMaker values;
    values.WriteChar(static_cast<std::int8_t>(0xC8));
    values.WriteInt(0x12345678);
    values.WriteString("abc");
    values.WriteFloat(1.5f);
    values.WriteString("");
    bool ok = Write(folder, "values", values.bytes);
    ok = Write(folder, "address", Bytes("https://example.com:8443/path/to?query=1")) && ok;
    ok = Write(folder, "pairs", Bytes(httpdownloader::EncodeLetterPairs("name=\x82\xA0&x"))) && ok;
    ok = Write(folder, "empty", {}) && ok;
    return ok ? 0 : 1;
}
