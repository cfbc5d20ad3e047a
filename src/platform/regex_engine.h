// PCRE2's 16-bit matcher over UTF-16 text, one unit per character (no UTF, no
// UCP). It takes patterns in PCRE2's own syntax, which only the engine's own
// translator writes, and bounds every compile and match by the limits below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Compile context: a translated pattern longer than this many units, or with
// parentheses nested deeper, does not compile.
inline constexpr std::size_t kRegexMaxPatternUnits = 1 << 20;
inline constexpr std::uint32_t kRegexMaxNesting = 250;
// Match context: steps of the matcher per match, backtracking depth, and the
// memory the matcher may take for its backtracking frames.
inline constexpr std::uint32_t kRegexMatchLimit = 10000000;
inline constexpr std::uint32_t kRegexDepthLimit = 100000;
inline constexpr std::uint32_t kRegexHeapLimitKiB = 32 * 1024;

class CRegex {
public:
    enum class EResult { Found, NotFound, Failed };

    // Match flags.
    static constexpr unsigned kAnchored = 1;
    // The match must also end at the end of the subject.
    static constexpr unsigned kEndAnchored = 2;
    // An empty match at the start offset does not count.
    static constexpr unsigned kNotEmptyAtStart = 4;

    CRegex();
    CRegex(const CRegex&) = delete;
    CRegex& operator=(const CRegex&) = delete;
    ~CRegex();

    // False with PCRE2's message when the pattern does not compile.
    bool Compile(std::u16string_view pattern, std::string& error);
    int GetCaptureCount() const { return m_captureCount; }

    // Failed, with PCRE2's message, when the matcher gives up (a limit).
    EResult Match(std::u16string_view subject, std::size_t start, unsigned flags, std::string& error);
    // Unit range of group i (0 the whole match) of the last match found; false when
    // the group took no part.
    bool GetGroup(int i, std::size_t& begin, std::size_t& end) const;

private:
    void Free();

    void* m_code = nullptr;
    void* m_compileContext = nullptr;
    void* m_matchContext = nullptr;
    void* m_matchData = nullptr;
    int m_captureCount = 0;
};

}  // namespace platform
