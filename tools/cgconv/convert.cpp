/*
 * Turns the bytes of a picture file into a surface through the engine's decoder service, and a
 * surface into PNG, QNT or QJF bytes. ConvertFile wraps this for host files: it reads the input
 * whole, converts it in memory and writes the output last, so a failed conversion leaves an
 * existing output alone.
 */
#include "cgconv/convert.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/interface_ptr.h"
#include "base/memory.h"
#include "cgconv/picture_writers.h"
#include "graphics/surface_factory.h"
#include "hostfile/host_file.h"
#include "images/decode_cg.h"

namespace cgconv {

ICGSurface* DecodePicture(const std::vector<uint8_t>& bytes)
{
    // The limit also keeps the cast to int below in range, since 1 << 30 fits in 31 bits.
    if (bytes.empty() || bytes.size() > kMaxPictureFileSize) {
        return nullptr;
    }
    common::CInterfacePtr<ISurfaceFactory> factory(new surfacefactory::CSurfaceFactory);
    common::CInterfacePtr<IDecodeCG2> service(new decodecg::CDecodeCG(factory));
    // The factory and the service are released on return; the surface goes to the caller, who must
    // release it.
    return service->Decode(bytes.data(), static_cast<int>(bytes.size()));
}

bool FormatFromName(const std::string& name, Format& format)
{
    // Only the last extension counts: "a.png.qnt" is QNT. On false the caller's format is left
    // unset.
    const std::string extension = std::filesystem::path(name).extension().string();
    std::string lower;
    for (char c : extension) {
        // Lowers ASCII letters by hand, so the result does not depend on the locale.
        lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    if (lower == ".png") {
        format = Format::PNG;
    } else if (lower == ".qnt") {
        format = Format::QNT;
    } else if (lower == ".qjf") {
        format = Format::QJF;
    } else {
        return false;
    }
    return true;
}

bool ConvertPicture(const std::vector<uint8_t>& input, Format format, int quality, std::vector<uint8_t>& out)
{
    // Cleared first, so bytes from an earlier call do not survive a failed decode.
    out.clear();
    common::CInterfacePtr<ICGSurface> surface(DecodePicture(input));
    if (!surface) {
        return false;
    }
    switch (format) {
        case Format::PNG:
            return EncodePNG(*surface.Get(), out);
        case Format::QNT:
            return EncodeQNT(*surface.Get(), out);
        case Format::QJF:
            // The one format that uses the quality.
            return EncodeQJF(*surface.Get(), quality, out);
    }
    return false;
}

bool ConvertFile(const std::string& input_path, const std::string& output_path, Format format, int quality,
                 std::string& error)
{
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(input_path, code);
    // Checked before the buffer is allocated. A missing file ends here too, through the error
    // code.
    if (code || size > kMaxPictureFileSize) {
        error = "cannot read " + input_path;
        return false;
    }
    std::ifstream in(input_path, std::ios::binary);
    std::vector<uint8_t> input(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(input.data()), static_cast<std::streamsize>(input.size()))) {
        error = "cannot read " + input_path;
        return false;
    }
    std::vector<uint8_t> output;
    if (!ConvertPicture(input, format, quality, output)) {
        error =
            "cannot convert " + input_path + ": not a picture the engine decodes, or not writable as asked";
        return false;
    }
    if (!hostfile::WriteHostFile(output_path, output.data(), output.size())) {
        error = "cannot write " + output_path;
        return false;
    }
    return true;
}

}  // namespace cgconv
