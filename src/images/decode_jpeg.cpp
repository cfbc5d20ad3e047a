#include "images/decode_jpeg.h"

#include "graphics/software_surface.h"
#include "images/jpeg_error.h"
#include "images/picture_bytes.h"

namespace decodecg {

namespace {

// Even a picture of one flat colour costs a coded bit per 8x8 block and colour plane: about 340 pixels a
// byte at best with Huffman tables made for it, a few hundred bytes of tables and headers aside. A header
// that claims more pixels than this over the file's length describes no picture that file can hold, and
// is refused before its surface and coefficient store are made.
constexpr uint64_t kMaxPixelsPerByte = 1024;
constexpr uint64_t kPixelSlack = 64 * 64;

struct JpegReadJob {
    jpeg_decompress_struct info;
    JpegErrorManager error;
    bool created = false;
    const uint8_t* data = nullptr;
    unsigned long length = 0;
};

// The two steps below call setjmp and own no C++ objects; the caller frees the libjpeg state.
bool StartDecompress(JpegReadJob* job)
{
    job->info.err = InstallJpegErrorManager(job->error);
    if (setjmp(job->error.jump)) {
        return false;
    }
    jpeg_create_decompress(&job->info);
    job->created = true;
    jpeg_mem_src(&job->info, job->data, job->length);
    jpeg_read_header(&job->info, TRUE);
    // Checked before start-up: a progressive file sizes its coefficient store from the header alone.
    if (job->info.num_components != 3 || job->info.image_width < 1 || job->info.image_height < 1 ||
        job->info.image_width > static_cast<JDIMENSION>(surfacefactory::kMaxSurfaceSide) ||
        job->info.image_height > static_cast<JDIMENSION>(surfacefactory::kMaxSurfaceSide) ||
        static_cast<uint64_t>(job->info.image_width) * job->info.image_height >
            static_cast<uint64_t>(job->length) * kMaxPixelsPerByte + kPixelSlack) {
        return false;
    }
    // libjpeg writes the surface's own layout, alpha 255 included, so scanlines need no copy.
    job->info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&job->info);
    return true;
}

bool ReadScanlines(JpegReadJob* job, ISurface* surface)
{
    if (setjmp(job->error.jump)) {
        return false;
    }
    while (job->info.output_scanline < job->info.output_height) {
        JSAMPROW row = surface->GetPixelAddress(0, static_cast<int>(job->info.output_scanline));
        jpeg_read_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_decompress(&job->info);
    return true;
}

class JpegReadJobOwner {
public:
    explicit JpegReadJobOwner(JpegReadJob& job) : job_(job) {}
    ~JpegReadJobOwner()
    {
        if (job_.created) {
            jpeg_destroy_decompress(&job_.info);
        }
    }
    JpegReadJobOwner(const JpegReadJobOwner&) = delete;
    JpegReadJobOwner& operator=(const JpegReadJobOwner&) = delete;

private:
    JpegReadJob& job_;
};

}  // namespace

ISurface* DecodeJPEGSurface(const uint8_t* data, int length, ISurfaceFactory& factory)
{
    if (data == nullptr || length <= 0) {
        return nullptr;
    }
    JpegReadJob job{};
    job.data = data;
    job.length = static_cast<unsigned long>(length);
    JpegReadJobOwner owner(job);
    if (!StartDecompress(&job)) {
        return nullptr;
    }
    ISurface* surface =
        MakeFactorySurface(factory, static_cast<int>(job.info.output_width),
                           static_cast<int>(job.info.output_height), SurfaceVariant::ColourOnly);
    if (surface == nullptr) {
        return nullptr;
    }
    if (!ReadScanlines(&job, surface)) {
        surface->Release();
        return nullptr;
    }
    return surface;
}

ICGSurface* CDecodeJPEG::Decode(const uint8_t* data, int length, ISurfaceFactory* factory)
{
    if (factory == nullptr) {
        return nullptr;
    }
    return WrapSurface(DecodeJPEGSurface(data, length, *factory));
}

bool CDecodeJPEG::GetInfo(const uint8_t*, int, int&, int&)
{
    return false;
}

}  // namespace decodecg
