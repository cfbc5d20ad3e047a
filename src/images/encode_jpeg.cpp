/*
 * Compresses a surface into a JPEG held in memory through libjpeg, whose errors arrive as a jump
 * back to setjmp instead of a return value. Encode checks the surface, Compress makes the library
 * calls in the order they need, and both share one JpegWriteJob that lives in Encode's frame.
 * Because the job lies outside the function that calls setjmp, its fields can still be read after
 * a jump, and the owner's destructor uses them for cleanup on each return path.
 */
#include "images/encode_jpeg.h"

#include <cstdint>
#include <cstdlib>

#include "images/jpeg_error.h"

namespace encodecg {

namespace {

constexpr int kQuality = 80;

struct JpegWriteJob {
    jpeg_compress_struct info;
    decodecg::JpegErrorManager error;
    bool created = false;
    unsigned char* output = nullptr;  // libjpeg's memory destination allocates it with malloc
    unsigned long output_size = 0;
};

// Calls setjmp and owns no C++ objects; the caller frees the libjpeg state and the output.
bool Compress(JpegWriteJob* job, ISurface* surface)
{
    job->info.err = decodecg::InstallJpegErrorManager(job->error);
    if (setjmp(job->error.jump)) {
        return false;
    }
    // The error manager has to be in place first, since creation itself can report an error;
    // created stays false in that case, so the destructor skips the destroy call.
    jpeg_create_compress(&job->info);
    job->created = true;
    jpeg_mem_dest(&job->info, &job->output, &job->output_size);
    job->info.image_width = static_cast<JDIMENSION>(surface->GetWidth());
    job->info.image_height = static_cast<JDIMENSION>(surface->GetHeight());
    // The surface's own pixels go in as red, green, blue and an ignored fourth byte: no packed copy.
    job->info.input_components = 4;
    job->info.in_color_space = JCS_EXT_RGBX;
    // The defaults depend on in_color_space, so it is set before this call; they also reset the
    // quantisation tables, so the quality must come after.
    jpeg_set_defaults(&job->info);
    jpeg_set_quality(&job->info, kQuality, TRUE);
    jpeg_start_compress(&job->info, TRUE);
    while (job->info.next_scanline < job->info.image_height) {
        JSAMPROW row = surface->GetPixelAddress(0, static_cast<int>(job->info.next_scanline));
        jpeg_write_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_compress(&job->info);
    return true;
}

class JpegWriteJobOwner {
public:
    explicit JpegWriteJobOwner(JpegWriteJob& job) : job_(job) {}
    ~JpegWriteJobOwner()
    {
        if (job_.created) {
            jpeg_destroy_compress(&job_.info);
        }
        std::free(job_.output);
    }
    JpegWriteJobOwner(const JpegWriteJobOwner&) = delete;
    JpegWriteJobOwner& operator=(const JpegWriteJobOwner&) = delete;

private:
    JpegWriteJob& job_;
};

}  // namespace

IMemory* CEncodeJPEG::Encode(ISurface* surface)
{
    if (surface == nullptr || surface->GetWidth() < 1 || surface->GetHeight() < 1 ||
        surface->GetPixelAddress(0, 0) == nullptr) {
        return nullptr;
    }
    JpegWriteJob job{};
    JpegWriteJobOwner owner(job);
    if (!Compress(&job, surface) || job.output_size == 0 ||
        job.output_size > static_cast<unsigned long>(INT32_MAX)) {
        return nullptr;
    }
    return new common::CIMemory(job.output, static_cast<int32_t>(job.output_size));
}

}  // namespace encodecg
