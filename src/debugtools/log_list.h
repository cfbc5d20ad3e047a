// The lines of the log viewer window: text added in pieces, split at line feeds,
// with the length of the longest line kept for the horizontal scroll range.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wendle {

class CLogList {
public:
    CLogList();
    virtual ~CLogList() = default;

    // Appends to the last line, starting a new line after every line feed. A
    // carriage return is kept as an ordinary byte; double-byte characters are
    // never split.
    bool AddText(const std::string& text);
    // One empty line again.
    void Clear();
    // Each line followed by CR LF, bytes unchanged; false when the file cannot be written.
    bool SaveText(const std::string& path) const;

    std::int32_t GetLineCount() const { return static_cast<std::int32_t>(lines_.size()); }
    // Empty for an index outside the lines.
    const std::string& GetLine(std::int32_t index) const;
    std::int32_t GetLongestLength() const { return longest_; }

private:
    void AppendToLast(const std::string& run);

    // Never empty: the last line takes further text.
    std::vector<std::string> lines_;
    std::int32_t longest_ = 0;
};

}  // namespace wendle
