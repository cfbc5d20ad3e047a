/*
 * Decodes the engine's channel block, rejecting it whole at the first mismatch, and turns a
 * channel's text into what GTK can show.
 */
#include "dptools/log/channel_block.h"

#include "base/file_image.h"
#include "dptools/common/tool_app.h"

namespace dptools {

bool ReadChannelBlock(const std::vector<std::uint8_t>& block, std::vector<SLogChannel>& channels)
{
    channels.clear();
    fileimage::CFileImageAnalyser in(block);
    std::int32_t count = 0;
    // Each channel takes at least its two zero bytes.
    if (!in.ReadInt(count) || count < 0 || static_cast<std::size_t>(count) > in.GetRemaining() / 2) {
        return false;
    }
    // The count is bounded by now: with 6 bytes left after it, at most 3 is accepted, so a bad
    // count cannot ask for a huge reserve.
    channels.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        SLogChannel channel;
        if (!in.ReadString(channel.name) || !in.ReadString(channel.text)) {
            channels.clear();
            return false;
        }
        channels.push_back(std::move(channel));
    }
    if (in.GetRemaining() != 0) {
        channels.clear();
        return false;
    }
    return true;
}

std::string LogTextForView(const std::string& sjis)
{
    std::string lines;
    lines.reserve(sjis.size());
    // Bytes can be compared before the conversion because no second byte of a Shift_JIS pair is a
    // CR. "a\r\r\nb" gives a, two line feeds and b.
    for (std::size_t i = 0; i < sjis.size(); ++i) {
        // CR LF and a lone CR both end a line.
        if (sjis[i] == '\r') {
            lines += '\n';
            if (i + 1 < sjis.size() && sjis[i + 1] == '\n') {
                ++i;
            }
        } else {
            lines += sjis[i];
        }
    }
    return ToUtf8(lines);
}

}  // namespace dptools
