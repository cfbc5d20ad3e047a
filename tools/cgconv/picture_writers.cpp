/*
 * Turns a surface or raw samples into the bytes of a picture file, held in the caller's vector.
 * PNG and JPEG go through a job struct: the public function fills it, a function with setjmp makes
 * the library calls, and the library objects are released whichever way that function came back.
 * EncodeQJF joins a JPEG from EncodeJPEG and a zlib-packed alpha mask behind a header, and
 * EncodeQNT hands the surface to the engine's encoder. BMP and TGA are written byte by byte, last
 * row first, from surface pixels laid out as red, green, blue, alpha.
 */
#include "cgconv/picture_writers.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

#include "base/interface_ptr.h"
#include "base/memory.h"
#include "base/zlib_compressor.h"
#include "images/encode_cg.h"
#include "images/jpeg_error.h"
#include "images/qjf_format.h"

namespace cgconv {

namespace {

// What WritePng changes lives here, in its caller's frame, because a local changed after setjmp
// has no reliable value once longjmp returns. The job owns neither out nor rows, so both, and the
// pixels behind rows, must outlive RunPngWrite, which also destroys png and info.
struct PngWriteJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t>* out = nullptr;
    png_bytepp rows = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int colour_type = 0;
    int bit_depth = 8;
    int interlace = PNG_INTERLACE_NONE;
    int filler = 0;  // 1 when each row carries a fourth byte that the file does not keep
    png_color palette[256] = {};
};

// libpng requires that an error handler does not return, so this jumps to the setjmp in WritePng.
// The message is dropped and the caller sees only false.
[[noreturn]] void OnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// A warning does not stop the write. Without a handler libpng would print it to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng hands over the file in pieces, in order. The io pointer is the job that WritePng gave to
// png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, size_t count)
{
    auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
    job->out->insert(job->out->end(), data, data + count);
}

// The bytes are already in the vector. The empty function is still needed, since with a null
// libpng falls back to a stdio flush, and the io pointer is no FILE.
void Flush(png_structp) {}

// Calls setjmp and owns no C++ objects; a longjmp from libpng returns here.
bool WritePng(PngWriteJob* job)
{
    // The first pass yields 0 and goes on; an error in a later libpng call comes back here with 1.
    // Creating info below this line brings its errors here too.
    if (setjmp(png_jmpbuf(job->png))) {
        return false;
    }
    job->info = png_create_info_struct(job->png);
    if (job->info == nullptr) {
        return false;
    }
    png_set_write_fn(job->png, job, AppendBytes, Flush);
    // libpng raises an error for a depth that does not suit the colour type, such as 4-bit RGB, so
    // callers need not check the pairs themselves.
    png_set_IHDR(job->png, job->info, job->width, job->height, job->bit_depth, job->colour_type,
                 job->interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (job->colour_type == PNG_COLOR_TYPE_PALETTE) {
        // One entry for each index the depth allows: 16 at 4 bits, 256 at 8. png_set_IHDR has
        // refused a palette picture deeper than 8 bits by now, so the count stays within the
        // array.
        png_set_PLTE(job->png, job->info, job->palette, 1 << job->bit_depth);
    }
    png_write_info(job->png, job->info);
    // With Adam7 libpng picks each pass's pixels out of full rows itself, so rows keeps the plain
    // top-to-bottom layout.
    if (job->interlace != PNG_INTERLACE_NONE) {
        png_set_interlace_handling(job->png);
    }
    if (job->filler != 0) {
        // This describes the rows handed in, not the file, so it follows png_write_info: the
        // header already says three channels, and libpng drops the fourth byte of each pixel.
        png_set_filler(job->png, 0, PNG_FILLER_AFTER);
    }
    png_write_image(job->png, job->rows);
    png_write_end(job->png, nullptr);
    return true;
}

// The output buffer is allocated by libjpeg and freed by EncodeJPEG. The created flag tells
// EncodeJPEG whether info got far enough to be destroyed.
struct JpegWriteJob {
    jpeg_compress_struct info;
    decodecg::JpegErrorManager error;
    bool created = false;
    unsigned char* output = nullptr;
    unsigned long output_size = 0;
    const uint8_t* samples = nullptr;
    int width = 0;
    int height = 0;
    int components = 0;
    int quality = 0;
};

bool WriteJpeg(JpegWriteJob* job)
{
    // The error manager goes in first because even jpeg_create_compress reports through it, and
    // setjmp comes before that call so that its failure has a place to return to.
    job->info.err = decodecg::InstallJpegErrorManager(job->error);
    if (setjmp(job->error.jump)) {
        return false;
    }
    jpeg_create_compress(&job->info);
    job->created = true;
    jpeg_mem_dest(&job->info, &job->output, &job->output_size);
    job->info.image_width = static_cast<JDIMENSION>(job->width);
    job->info.image_height = static_cast<JDIMENSION>(job->height);
    job->info.input_components = job->components;
    // The colour space must be set before jpeg_set_defaults, which derives the file's own colour
    // space from it.
    job->info.in_color_space = job->components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&job->info);
    jpeg_set_quality(&job->info, job->quality, TRUE);
    jpeg_start_compress(&job->info, TRUE);
    const size_t row_length = static_cast<size_t>(job->width) * static_cast<size_t>(job->components);
    while (job->info.next_scanline < job->info.image_height) {
        // next_scanline is advanced by jpeg_write_scanlines, so it serves as loop counter and row
        // index. With width 5 and 3 components a row is 15 bytes and row 2 starts at byte 30. The
        // cast only meets libjpeg's signature; the samples are read.
        auto row = const_cast<JSAMPROW>(job->samples + row_length * job->info.next_scanline);
        jpeg_write_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_compress(&job->info);
    return true;
}

// Creates and destroys the libpng objects around WritePng, so that they are released after an
// error as well. A failed write may have appended part of a file, which is cleared so that the
// caller never gets a truncated picture.
bool RunPngWrite(PngWriteJob& job)
{
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (job.png == nullptr) {
        return false;
    }
    const bool written = WritePng(&job);
    // info is still null when WritePng failed before creating it, and then only the write struct
    // is destroyed.
    png_destroy_write_struct(&job.png, job.info != nullptr ? &job.info : nullptr);
    if (!written) {
        job.out->clear();
    }
    return written;
}

// Lowest byte first: 258 becomes 02 01 00 00. Shifting the unsigned form gives a negative value
// its two's complement bytes.
void AppendInt(std::vector<uint8_t>& out, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

// A 32-bit surface of at least one pixel, with colour, alpha or both.
bool CanEncode(ISurface& surface)
{
    return surface.GetWidth() >= 1 && surface.GetHeight() >= 1 && surface.GetBitsPerPixel() == 32 &&
           (surface.HasPixels() || surface.HasAlpha());
}

}  // namespace

bool EncodePNG(ISurface& surface, std::vector<uint8_t>& out)
{
    out.clear();
    if (!CanEncode(surface)) {
        return false;
    }
    const int width = surface.GetWidth();
    const int height = surface.GetHeight();
    // CanEncode has made sure there is colour or alpha, so no colour means alpha only.
    const bool mask = !surface.HasPixels();
    std::vector<uint8_t> grey;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    if (mask) {
        // Sized once before the loop, because rows keeps pointers into it and a later growth would
        // leave them dangling.
        grey.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* pixels = surface.GetPixelAddress(0, y);
        if (mask) {
            uint8_t* row = grey.data() + static_cast<size_t>(width) * static_cast<size_t>(y);
            for (int x = 0; x < width; ++x) {
                // Alpha is the fourth byte of each pixel.
                row[x] = pixels[static_cast<size_t>(x) * 4 + 3];
            }
            rows[static_cast<size_t>(y)] = row;
        } else {
            // Colour rows are not copied: libpng reads straight from the surface, which must stay
            // unchanged until RunPngWrite returns.
            rows[static_cast<size_t>(y)] = pixels;
        }
    }
    PngWriteJob job;
    job.out = &out;
    job.rows = rows.data();
    job.width = static_cast<png_uint_32>(width);
    job.height = static_cast<png_uint_32>(height);
    job.colour_type = mask                 ? PNG_COLOR_TYPE_GRAY
                      : surface.HasAlpha() ? PNG_COLOR_TYPE_RGB_ALPHA
                                           : PNG_COLOR_TYPE_RGB;
    // An RGB file is made from four-byte pixels, so the spare byte has to be skipped. A mask row
    // has one byte a pixel and an RGBA row keeps all four.
    job.filler = !mask && !surface.HasAlpha() ? 1 : 0;
    return RunPngWrite(job);
}

bool EncodePNGSamples(const uint8_t* samples, int width, int height, int colour_type, int bit_depth,
                      bool interlaced, std::vector<uint8_t>& out)
{
    out.clear();
    // Samples per pixel, needed for the row length. A palette index counts as one sample, and an
    // unknown colour type ends here.
    int channels = 0;
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            channels = 1;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            channels = 2;
            break;
        case PNG_COLOR_TYPE_RGB:
            channels = 3;
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            channels = 4;
            break;
        default:
            return false;
    }
    if (samples == nullptr || width < 1 || height < 1 || bit_depth < 1 || bit_depth > 16) {
        return false;
    }
    // Bits rounded up to whole bytes, since each row starts on a byte. Ten 1-bit grey pixels give
    // (10 + 7) / 8 = 2 bytes; three 16-bit RGB pixels give (144 + 7) / 8 = 18.
    const size_t row_length =
        (static_cast<size_t>(width) * static_cast<size_t>(channels * bit_depth) + 7) / 8;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(samples + row_length * static_cast<size_t>(y));
    }
    PngWriteJob job;
    job.out = &out;
    job.rows = rows.data();
    job.width = static_cast<png_uint_32>(width);
    job.height = static_cast<png_uint_32>(height);
    job.colour_type = colour_type;
    job.bit_depth = bit_depth;
    job.interlace = interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
    for (int i = 0; i < 256; ++i) {
        const auto level = static_cast<png_byte>(i);
        // Index i shows as grey level i. WritePng uses the palette only for the palette colour
        // type, so filling it for the others has no effect.
        job.palette[i] = {level, level, level};
    }
    return RunPngWrite(job);
}

bool EncodeJPEG(const uint8_t* samples, int width, int height, int components, int quality,
                std::vector<uint8_t>& out)
{
    out.clear();
    if (samples == nullptr || width < 1 || height < 1 || (components != 1 && components != 3)) {
        return false;
    }
    JpegWriteJob job{};
    job.samples = samples;
    job.width = width;
    job.height = height;
    job.components = components;
    job.quality = quality;
    const bool written = WriteJpeg(&job);
    // After an error in jpeg_create_compress itself there is no finished object to destroy.
    if (job.created) {
        jpeg_destroy_compress(&job.info);
    }
    if (written) {
        out.assign(job.output, job.output + job.output_size);
    }
    // jpeg_mem_dest allocates with malloc, hence free and not delete. The pointer is still null
    // when the write failed before any buffer existed.
    std::free(job.output);
    return written && !out.empty();
}

bool EncodeQNT(ISurface& surface, std::vector<uint8_t>& out)
{
    // There is no CanEncode here: which surfaces are accepted is up to the encoder. When it gives
    // no result, out keeps its earlier contents.
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    if (!encoder) {
        return false;
    }
    common::CInterfacePtr<IMemory> bytes(encoder->Encode(&surface));
    if (!bytes) {
        return false;
    }
    out.assign(bytes->GetData(), bytes->GetData() + bytes->GetSize());
    return true;
}

bool EncodeQJF(ISurface& surface, int quality, std::vector<uint8_t>& out)
{
    out.clear();
    if (!CanEncode(surface)) {
        return false;
    }
    const int width = surface.GetWidth();
    const int height = surface.GetHeight();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint8_t> jpeg;
    if (surface.HasPixels()) {
        std::vector<uint8_t> rgb(count * 3);
        for (int y = 0; y < height; ++y) {
            const uint8_t* src = surface.GetPixelAddress(0, y);
            uint8_t* dst = rgb.data() + static_cast<size_t>(width) * 3 * static_cast<size_t>(y);
            for (int x = 0; x < width; ++x) {
                // Drops the fourth byte, as EncodeJPEG takes packed red, green, blue.
                std::memcpy(dst + static_cast<size_t>(x) * 3, src + static_cast<size_t>(x) * 4, 3);
            }
        }
        if (!EncodeJPEG(rgb.data(), width, height, 3, quality, jpeg)) {
            return false;
        }
        // Done in place after encoding, so the length written to the header below is still right.
        qjf::ScrambleStreamHead(jpeg.data(), jpeg.size());
    }
    std::vector<uint8_t> mask;
    if (surface.HasAlpha()) {
        std::vector<uint8_t> alpha(count);
        for (int y = 0; y < height; ++y) {
            const uint8_t* src = surface.GetPixelAddress(0, y);
            for (int x = 0; x < width; ++x) {
                // Gathers the alpha bytes into one block without row padding, width * height bytes
                // long; the header records that length as the unpacked size.
                alpha[static_cast<size_t>(width) * static_cast<size_t>(y) + static_cast<size_t>(x)] =
                    src[static_cast<size_t>(x) * 4 + 3];
            }
        }
        common::CInterfacePtr<ICompressor> compressor =
            grendo::CreateZlibCompressor(static_cast<int32_t>(grendo::ECompressorKind::Smallest));
        // A missing compressor and a failed compression both leave packed null, and out is still
        // empty when false is returned.
        common::CInterfacePtr<IMemory> packed =
            compressor ? compressor->Compress(alpha.data(), static_cast<int32_t>(alpha.size()))
                       : common::CInterfacePtr<IMemory>();
        if (!packed) {
            return false;
        }
        mask.assign(packed->GetData(), packed->GetData() + packed->GetSize());
        qjf::ScrambleStreamHead(mask.data(), mask.size());
    }
    // Offsets count from the start of the file. The JPEG follows the header and the mask follows
    // the JPEG; without colour the mask starts right at the header's end.
    const auto jpeg_offset = static_cast<int32_t>(qjf::kHeaderSize);
    const auto mask_offset = static_cast<int32_t>(qjf::kHeaderSize + jpeg.size());
    // Four signature bytes and nine 4-byte integers make 40 bytes, which kHeaderSize has to match
    // or both offsets miss their streams. An absent stream has offset and size 0.
    out.insert(out.end(), {'Q', 'J', 'F', 0});
    AppendInt(out, qjf::kVersion);
    AppendInt(out, 0);
    AppendInt(out, width);
    AppendInt(out, height);
    AppendInt(out, jpeg.empty() ? 0 : jpeg_offset);
    AppendInt(out, static_cast<int32_t>(jpeg.size()));
    AppendInt(out, mask.empty() ? 0 : mask_offset);
    AppendInt(out, static_cast<int32_t>(mask.size()));
    AppendInt(out, mask.empty() ? 0 : static_cast<int32_t>(count));
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    out.insert(out.end(), mask.begin(), mask.end());
    return true;
}

namespace {

// Like AppendInt, but for a chosen width: 24 in 2 bytes becomes 18 00.
void AppendLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Blue, green, red and, for 32 bits, alpha of one pixel, as BMP and TGA store it.
void AppendStoredPixel(ISurface& surface, int x, int y, int bytes_per_pixel, std::vector<uint8_t>& out)
{
    const uint8_t* p = surface.GetPixelAddress(x, y);
    out.push_back(p[2]);
    out.push_back(p[1]);
    out.push_back(p[0]);
    if (bytes_per_pixel == 4) {
        out.push_back(p[3]);
    }
}

}  // namespace

bool EncodeBMP(ISurface& surface, int bits_per_pixel, std::vector<uint8_t>& out)
{
    // The refusal comes before the clear, so out keeps its old contents on false.
    if (!CanEncode(surface) || (bits_per_pixel != 8 && bits_per_pixel != 24 && bits_per_pixel != 32)) {
        return false;
    }
    const int width = surface.GetWidth();
    const int height = surface.GetHeight();
    const int bytes_per_pixel = bits_per_pixel / 8;
    // BMP rows are padded to a multiple of 4 bytes. Five pixels at 24 bits take 15 bytes, and (15
    // + 3) / 4 * 4 gives 16.
    const int row = (width * bytes_per_pixel + 3) / 4 * 4;
    const uint32_t palette = bits_per_pixel == 8 ? 256 * 4 : 0;
    // The pixels start after the 14-byte file header, the 40-byte info header and the palette: at
    // 54, or at 54 + 1024 = 1078 for 8 bits.
    const uint32_t start = 54 + palette;
    out.clear();
    out.push_back('B');
    out.push_back('M');
    AppendLE(out, start + static_cast<uint32_t>(row) * height, 4);
    AppendLE(out, 0, 4);
    AppendLE(out, start, 4);
    AppendLE(out, 40, 4);
    AppendLE(out, static_cast<uint32_t>(width), 4);
    // A positive height tells readers that the rows run bottom to top, which the pixel loop below
    // must keep to.
    AppendLE(out, static_cast<uint32_t>(height), 4);
    AppendLE(out, 1, 2);
    AppendLE(out, static_cast<uint32_t>(bits_per_pixel), 2);
    AppendLE(out, 0, 4);
    AppendLE(out, static_cast<uint32_t>(row) * height, 4);
    // Horizontal and vertical resolution in pixels per metre, about 72 per inch.
    AppendLE(out, 2835, 4);
    AppendLE(out, 2835, 4);
    AppendLE(out, bits_per_pixel == 8 ? 256 : 0, 4);
    AppendLE(out, 0, 4);
    for (uint32_t i = 0; i < palette / 4; ++i) {
        // Repeats the level in blue, green and red and leaves the fourth byte 0: entry 0x80 is
        // stored as 80 80 80 00.
        AppendLE(out, i * 0x010101u, 4);
    }
    for (int y = height - 1; y >= 0; --y) {
        const size_t row_start = out.size();
        for (int x = 0; x < width; ++x) {
            if (bits_per_pixel == 8) {
                out.push_back(surface.GetPixelAddress(x, y)[3]);
            } else {
                AppendStoredPixel(surface, x, y, bytes_per_pixel, out);
            }
        }
        // Fills the row with zeros up to the padded length; nothing is added when it already fits.
        out.resize(row_start + static_cast<size_t>(row), 0);
    }
    return true;
}

bool EncodeTGA(ISurface& surface, int bits_per_pixel, bool run_length, std::vector<uint8_t>& out)
{
    if (!CanEncode(surface) || (bits_per_pixel != 24 && bits_per_pixel != 32)) {
        return false;
    }
    const int width = surface.GetWidth();
    const int height = surface.GetHeight();
    const int bytes_per_pixel = bits_per_pixel / 8;
    out.assign(18, 0);
    // Image type 2 is raw true colour and 10 its run-length form.
    out[2] = run_length ? 10 : 2;
    out[12] = static_cast<uint8_t>(width);
    out[13] = static_cast<uint8_t>(width >> 8);
    out[14] = static_cast<uint8_t>(height);
    out[15] = static_cast<uint8_t>(height >> 8);
    out[16] = static_cast<uint8_t>(bits_per_pixel);
    // The low four bits give the number of alpha bits. The origin bit stays clear, which means
    // bottom-left and matches the loop from the last row up.
    out[17] = bits_per_pixel == 32 ? 8 : 0;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width;) {
            if (!run_length) {
                AppendStoredPixel(surface, x++, y, bytes_per_pixel, out);
                continue;
            }
            // Runs of equal pixels within a row, up to 128; anything else as raw packets of one.
            int run = 1;
            // Just the stored bytes are compared, so at 24 bits pixels that differ only in alpha
            // still join a run. The width is tested first, so no pixel beyond the row is read.
            while (x + run < width && run < 128 &&
                   std::memcmp(surface.GetPixelAddress(x, y), surface.GetPixelAddress(x + run, y),
                               static_cast<size_t>(bytes_per_pixel)) == 0) {
                ++run;
            }
            // The top bit marks a run and the low seven bits hold its length less one. Pixels A A
            // A B become 82 A 00 B.
            out.push_back(static_cast<uint8_t>(run > 1 ? 0x80 | (run - 1) : 0));
            AppendStoredPixel(surface, x, y, bytes_per_pixel, out);
            x += run;
        }
    }
    // The version 2 footer, by which readers tell a TGA from other data: no extension
    // or developer area, then the signature with its closing zero.
    AppendLE(out, 0, 4);
    AppendLE(out, 0, 4);
    const char signature[] = "TRUEVISION-XFILE.";
    // sizeof counts the closing zero, so 18 bytes follow the two 4-byte offsets and the footer is
    // 26 bytes long.
    out.insert(out.end(), signature, signature + sizeof(signature));
    return true;
}

}  // namespace cgconv
