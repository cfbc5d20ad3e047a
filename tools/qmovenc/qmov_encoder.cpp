#include "qmovenc/qmov_encoder.h"

#include <cstring>
#include <memory>

#include "base/file_image.h"
#include "movie/picture.h"
#include "movie/qmov_header.h"

namespace qmovenc {

namespace {

const uint8_t kDefaultIntraMatrix[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                                         19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                                         22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                                         26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

struct SCodingStep {
    char kind;
    uint32_t frame;
};

// Display order 0..n-1 into file order: each reference picture comes before
// the B pictures that show ahead of it.
std::vector<SCodingStep> PlanOrder(uint32_t frames, const SMovieOptions& options)
{
    // Needs at least one frame, since frame 0 is pushed regardless. With 8 frames, two B pictures
    // and an interval of 12 the order is I0 P3 B1 B2 P6 B4 B5 P7. The last gap is cut short at the
    // final frame, so the movie ends on a reference and no B picture lacks a later one.
    std::vector<SCodingStep> order;
    const uint32_t gap = options.bPictures + 1;
    uint32_t lastReference = 0;
    order.push_back({'I', 0});
    while (lastReference + 1 < frames) {
        uint32_t next = std::min(lastReference + gap, frames - 1);
        // An I picture interval boundary inside the gap becomes the next
        // reference itself.
        if (options.intraInterval != 0) {
            // The first multiple of the interval strictly after lastReference. With an interval of
            // 4 and lastReference 3 this gives 4, so next drops from 6 to 4 and I4 follows with no
            // B pictures before it.
            const uint32_t boundary = (lastReference / options.intraInterval + 1) * options.intraInterval;
            next = std::min(next, boundary);
        }
        const bool intra = options.intraInterval != 0 && next % options.intraInterval == 0;
        order.push_back({intra ? 'I' : 'P', next});
        for (uint32_t b = lastReference + 1; b < next; ++b) {
            order.push_back({'B', b});
        }
        lastReference = next;
    }
    return order;
}

// A real copy is needed, because the caller reuses the picture's buffers for later frames.
void CopyPlanes(const qmov::CPicture& picture, SEncodedPicture& out)
{
    out.width = picture.width;
    out.height = picture.height;
    out.y = picture.y;
    out.cb = picture.cb;
    out.cr = picture.cr;
}

}  // namespace

SMovieOptions::SMovieOptions()
{
    std::memcpy(intraMatrix, kDefaultIntraMatrix, 64);
    std::memset(nonIntraMatrix, 16, 64);
}

std::vector<uint8_t> WriteQmovFile(const SMovieOptions& options, uint32_t width, uint32_t height,
                                   uint32_t duration, std::vector<SEncodedPicture>& pictures)
{
    uint32_t intraCount = 0;
    for (const SEncodedPicture& p : pictures) {
        intraCount += p.kind == 'I' ? 1 : 0;
    }
    // kHeaderFixedSize has to cover the fields written from the version through intraCount. Each
    // index entry adds 8 bytes, a time and an offset. The chunk's own tag and size field are not
    // counted, hence the 8 added below.
    const uint32_t headerSize =
        static_cast<uint32_t>(qmov::kHeaderFixedSize + 8 * intraCount + options.headerTail.size());
    // Offsets are settled before anything is written, because the index precedes the records it
    // points to. This sum must follow the same chunk order as the writing below, with 8 bytes of
    // tag and size per chunk and no padding.
    uint32_t offset = 8 + headerSize;
    if (options.writeThumbnail) {
        offset += 8 + static_cast<uint32_t>(options.thumbnail.size());
    }
    // The sound chunk is counted and written even when the track is empty, unlike the thumbnail,
    // which depends on its flag.
    offset += 8 + static_cast<uint32_t>(options.sound.size());
    for (SEncodedPicture& p : pictures) {
        p.offset = offset;
        offset += 8 + static_cast<uint32_t>(p.record.size());
    }

    fileimage::CFileImageMaker out;
    out.WriteText("QMOV");
    out.WriteInt(static_cast<int32_t>(headerSize));
    out.WriteInt(static_cast<int32_t>(options.version));
    out.WriteShort(static_cast<int32_t>(width));
    out.WriteShort(static_cast<int32_t>(height));
    out.WriteBytes(options.intraMatrix, 64);
    out.WriteBytes(options.nonIntraMatrix, 64);
    out.WriteInt(static_cast<int32_t>(duration));
    out.WriteInt(static_cast<int32_t>(intraCount));
    for (const SEncodedPicture& p : pictures) {
        if (p.kind == 'I') {
            out.WriteInt(static_cast<int32_t>(p.time));
            out.WriteInt(static_cast<int32_t>(p.offset));
        }
    }
    out.WriteBytes(options.headerTail.data(), static_cast<int32_t>(options.headerTail.size()));
    if (options.writeThumbnail) {
        out.WriteText("TMNL");
        out.WriteInt(static_cast<int32_t>(options.thumbnail.size()));
        out.WriteBytes(options.thumbnail.data(), static_cast<int32_t>(options.thumbnail.size()));
    }
    out.WriteText("SOND");
    out.WriteInt(static_cast<int32_t>(options.sound.size()));
    out.WriteBytes(options.sound.data(), static_cast<int32_t>(options.sound.size()));
    for (const SEncodedPicture& p : pictures) {
        // Gives IPIC, PPIC or BPIC; the zero ends the string for WriteText.
        const char tag[5] = {p.kind, 'P', 'I', 'C', 0};
        out.WriteText(tag);
        out.WriteInt(static_cast<int32_t>(p.record.size()));
        out.WriteBytes(p.record.data(), static_cast<int32_t>(p.record.size()));
    }
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // file would be copied.
    return std::move(out.bytes);
}

// On failure only error is changed; file and pictures keep their old contents.
bool EncodeMovie(const std::vector<SFrame>& frames, const SMovieOptions& options, std::vector<uint8_t>& file,
                 std::vector<SEncodedPicture>* pictures, std::string& error)
{
    if (frames.empty()) {
        error = "no frames";
        return false;
    }
    const uint32_t width = frames.front().width;
    const uint32_t height = frames.front().height;
    for (const SFrame& f : frames) {
        if (f.width != width || f.height != height) {
            error = "frames differ in size";
            return false;
        }
    }
    // The file stores both dimensions as shorts, so larger values could not be written.
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) {
        error = "frame size outside 1..65535";
        return false;
    }
    qmov::SQmovHeader header;
    header.version = options.version;
    header.width = width;
    header.height = height;
    std::memcpy(header.intraMatrix, options.intraMatrix, 64);
    std::memcpy(header.nonIntraMatrix, options.nonIntraMatrix, 64);

    // Three pictures suffice: past and future references and the one being
    // made; a new reference replaces the older one.
    auto past = std::make_unique<qmov::CPicture>();
    auto future = std::make_unique<qmov::CPicture>();
    auto current = std::make_unique<qmov::CPicture>();
    if (!past->Allocate(width, height) || !future->Allocate(width, height) ||
        !current->Allocate(width, height)) {
        error = "frame size beyond the decoder's limit";
        return false;
    }
    // The encoder keeps a reference to header, so header must outlive it.
    CPictureEncoder encoder(header);
    std::vector<SEncodedPicture> coded;
    bool haveFuture = false;
    for (const SCodingStep& step : PlanOrder(static_cast<uint32_t>(frames.size()), options)) {
        SEncodedPicture p;
        p.kind = step.kind;
        p.displayIndex = step.frame;
        // Taken from the frame index each time, so rounding does not build up: at 30 frames per
        // second the times run 0, 33, 66, 100. The 64-bit product avoids overflow, and a rate of 0
        // counts as 1.
        p.time = static_cast<uint32_t>(uint64_t{step.frame} * 1000 /
                                       std::max<uint32_t>(options.framesPerSecond, 1));
        const SFrame& frame = frames[step.frame];
        if (step.kind == 'B') {
            p.record = encoder.EncodeB(frame, p.time, options.picture, *past, *future, *current);
            CopyPlanes(*current, p);
        } else {
            if (step.kind == 'I') {
                p.record = encoder.EncodeI(frame, p.time, options.picture, *current);
            } else {
                // At this point future still holds the newest reference, which is the one a P
                // picture predicts from.
                p.record = encoder.EncodeP(frame, p.time, options.picture, *future, *current);
            }
            CopyPlanes(*current, p);
            // After I0 and P3, past holds I0, future holds P3, and the oldest buffer becomes
            // current for reuse. Only pointers are exchanged, and the planes must be copied out
            // first because current then names another picture.
            if (haveFuture) {
                std::swap(past, future);
            }
            std::swap(future, current);
            haveFuture = true;
        }
        coded.push_back(std::move(p));
    }
    const uint32_t duration = static_cast<uint32_t>(uint64_t{frames.size()} * 1000 /
                                                    std::max<uint32_t>(options.framesPerSecond, 1));
    // Must run before coded is moved out, since it reads the records and fills in the offsets the
    // caller receives.
    file = WriteQmovFile(options, width, height, duration, coded);
    if (pictures != nullptr) {
        *pictures = std::move(coded);
    }
    return true;
}

}  // namespace qmovenc
