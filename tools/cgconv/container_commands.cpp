/*
 * Carries out the container commands on host files. A picture is read and decoded, the container
 * is built in memory, and writing the output is the last step, so a command that fails earlier
 * leaves an existing output as it was. Errors travel as text in the caller's string beside a false
 * result. The cut command decodes nothing, since its file holds just numbers and a name.
 */
#include "cgconv/container_commands.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/interface_ptr.h"
#include "cgconv/container_writers.h"
#include "cgconv/convert.h"

namespace cgconv {

namespace {

common::CInterfacePtr<ICGSurface> ReadPicture(const std::string& path, std::string& error)
{
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (code || size > kMaxPictureFileSize) {
        error = "cannot read " + path;
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    Bytes bytes(static_cast<size_t>(size));
    // A file that did not open fails here as well. An empty one passes, and DecodePicture then
    // refuses it.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "cannot read " + path;
        return {};
    }
    common::CInterfacePtr<ICGSurface> surface(DecodePicture(bytes));
    if (!surface) {
        error = path + " is not a picture the engine decodes";
    }
    return surface;
}

}  // namespace

bool WritePCFFile(const std::string& input, const std::string& name, const std::string& output,
                  std::string& error)
{
    common::CInterfacePtr<ICGSurface> picture = ReadPicture(input, error);
    if (!picture) {
        return false;
    }
    Bytes bytes;
    if (!BuildPCF(*picture.Get(), name, bytes)) {
        error = "cannot encode " + input;
        return false;
    }
    return WriteHostFile(output, bytes, error);
}

bool WriteDCFFile(const std::string& input, const std::string& base, const std::string& baseName,
                  const std::string& output, std::string& error)
{
    common::CInterfacePtr<ICGSurface> picture = ReadPicture(input, error);
    // The base is read only once the picture has decoded, so the error names the first file that
    // failed.
    common::CInterfacePtr<ICGSurface> basePicture =
        picture ? ReadPicture(base, error) : common::CInterfacePtr<ICGSurface>();
    if (!picture || !basePicture) {
        return false;
    }
    Bytes bytes;
    if (!BuildDCF(*picture.Get(), *basePicture.Get(), baseName, bytes)) {
        error = input + " and " + base + " differ in size or channels, or are smaller than 16 x 16";
        return false;
    }
    return WriteHostFile(output, bytes, error);
}

bool WriteCCRFile(int x, int y, int width, int height, int scaleX, int scaleY, const std::string& source,
                  const std::string& output, std::string& error)
{
    // x and y are not limited, so a cut may start at a negative position. The source is checked
    // for a name but not opened.
    if (width < 1 || height < 1 || scaleX < 1 || scaleY < 1 || source.empty()) {
        error = "a cut needs a size and scales of at least 1 and a source name";
        return false;
    }
    return WriteHostFile(output, MakeCCR(x, y, width, height, 32, scaleX, scaleY, source), error);
}

}  // namespace cgconv
