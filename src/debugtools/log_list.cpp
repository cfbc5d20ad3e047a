/*
 * Splits arriving text into lines and keeps them for the viewer. New text continues the last line,
 * and only a line feed opens another, so a line may arrive in several pieces. The longest length
 * counts bytes and only grows until the lines are cleared.
 */
#include "debugtools/log_list.h"

#include <algorithm>

#include "base/file.h"
#include "base/string_util.h"

namespace wendle {

CLogList::CLogList() : lines_(1) {}

void CLogList::AppendToLast(const std::string& run)
{
    if (run.empty()) {
        return;
    }
    std::string& last = lines_.back();
    last += run;
    longest_ = std::max(longest_, static_cast<std::int32_t>(std::min<std::size_t>(last.size(), INT32_MAX)));
}

bool CLogList::AddText(const std::string& text)
{
    std::string run;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both bytes of a pair are copied together, so the second is never tested as a line feed.
        // A lead byte ending the text is added alone.
        if (common::IsSJISLeadByte(text[i]) && i + 1 < text.size()) {
            run += text[i];
            run += text[++i];
            continue;
        }
        if (text[i] == '\n') {
            AppendToLast(run);
            run.clear();
            lines_.emplace_back();
            continue;
        }
        run += text[i];
    }
    AppendToLast(run);
    return true;
}

void CLogList::Clear()
{
    lines_.assign(1, std::string());
    longest_ = 0;
}

bool CLogList::SaveText(const std::string& path) const
{
    std::string bytes;
    for (const std::string& line : lines_) {
        bytes += line;
        bytes += "\r\n";
    }
    // The size is passed as a signed 32-bit number, so a longer text is refused before anything is
    // written.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    return filesystem::WriteFileFromMemory(path, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

const std::string& CLogList::GetLine(std::int32_t index) const
{
    static const std::string empty;
    return index >= 0 && static_cast<std::size_t>(index) < lines_.size()
               ? lines_[static_cast<std::size_t>(index)]
               : empty;
}

}  // namespace wendle
