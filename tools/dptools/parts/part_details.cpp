/*
 * Decodes the block the engine sends for one part into the caller's SPartDetails, moving strictly
 * front to back through the version and then the three state lists. Sizes are checked against the
 * bytes still unread before memory is taken for them. A failure inside the lists empties the
 * result again, so a caller never sees half a list.
 */
#include "dptools/parts/part_details.h"

#include <limits>

#include "base/file_image.h"

namespace dptools {

bool ReadPartDetails(const std::vector<std::uint8_t>& block, SPartDetails& details)
{
    details = SPartDetails();
    fileimage::CFileImageAnalyser in(block);
    if (!in.ReadInt(details.version)) {
        return false;
    }
    for (std::vector<SPartPicture>& state : details.states) {
        std::int32_t count = 0;
        // Each surface takes at least its presence flag.
        if (!in.ReadInt(count) || count < 0 || static_cast<std::size_t>(count) > in.GetRemaining()) {
            details = SPartDetails();
            return false;
        }
        for (std::int32_t i = 0; i < count; ++i) {
            SPartPicture picture;
            if (!in.ReadBool(picture.present)) {
                details = SPartDetails();
                return false;
            }
            if (picture.present) {
                // Width is capped so that a row's width * 4 bytes still fits an int32. Height is
                // compared by division because a product could overflow: 100 bytes left and 10
                // pixels a row allow 100 / 40 = 2 rows.
                if (!in.ReadInt(picture.width) || !in.ReadInt(picture.height) || picture.width <= 0 ||
                    picture.height <= 0 || picture.width > std::numeric_limits<std::int32_t>::max() / 4 ||
                    static_cast<std::size_t>(picture.height) >
                        in.GetRemaining() / (static_cast<std::size_t>(picture.width) * 4)) {
                    details = SPartDetails();
                    return false;
                }
                picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 4);
                in.ReadBytes(picture.pixels.data(), static_cast<std::int32_t>(picture.pixels.size()));
            }
            state.push_back(std::move(picture));
        }
    }
    if (in.GetRemaining() != 0) {
        details = SPartDetails();
        return false;
    }
    return true;
}

}  // namespace dptools
