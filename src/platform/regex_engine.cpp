/*
 * Wraps PCRE2's 16-bit matcher in a class that keeps the library's objects as void pointers, so
 * its header needs no PCRE2 include. The constructor makes two contexts that carry the limits and
 * last as long as the object. Each compile replaces the compiled code and the match data sized for
 * it. A match fills that data and group lookups read it afterwards, so group positions hold only
 * until the next match or compile.
 */
#include "platform/regex_engine.h"

// This must come before the include, because it selects which width the generic pcre2_ names stand
// for.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace platform {

namespace {

// The NEVER options also stop a pattern from switching UTF, UCP or \C on by itself. The others
// make `$` match only at the very end and not before a final newline, let a back reference to an
// unset group match empty text, and accept `[]` as a class that matches nothing.
constexpr std::uint32_t kCompileOptions = PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_DOLLAR_ENDONLY |
                                          PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS |
                                          PCRE2_NEVER_BACKSLASH_C;

pcre2_code* Code(void* p)
{
    return static_cast<pcre2_code*>(p);
}

pcre2_match_data* Data(void* p)
{
    return static_cast<pcre2_match_data*>(p);
}

// PCRE2's messages are plain ASCII.
std::string ErrorMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    // The size is counted in code units, not bytes. An unknown code gives a negative length, so
    // the loop below does not run and the number itself is reported.
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    std::string text;
    for (int i = 0; i < length; ++i) {
        text += buffer[i] < 0x80 ? static_cast<char>(buffer[i]) : '?';
    }
    return length < 0 ? "unknown error " + std::to_string(code) : text;
}

}  // namespace

CRegex::CRegex()
{
    pcre2_compile_context* compile = pcre2_compile_context_create(nullptr);
    // A constructor cannot return failure, so a context that could not be made stays null and
    // Compile reports it as lack of memory.
    if (compile != nullptr) {
        pcre2_set_max_pattern_length(compile, kRegexMaxPatternUnits);
        pcre2_set_parens_nest_limit(compile, kRegexMaxNesting);
        pcre2_set_newline(compile, PCRE2_NEWLINE_ANYCRLF);
    }
    m_compileContext = compile;
    pcre2_match_context* match = pcre2_match_context_create(nullptr);
    if (match != nullptr) {
        pcre2_set_match_limit(match, kRegexMatchLimit);
        pcre2_set_depth_limit(match, kRegexDepthLimit);
        pcre2_set_heap_limit(match, kRegexHeapLimitKiB);
    }
    m_matchContext = match;
}

CRegex::~CRegex()
{
    Free();
    pcre2_compile_context_free(static_cast<pcre2_compile_context*>(m_compileContext));
    pcre2_match_context_free(static_cast<pcre2_match_context*>(m_matchContext));
}

void CRegex::Free()
{
    pcre2_match_data_free(Data(m_matchData));
    pcre2_code_free(Code(m_code));
    m_matchData = nullptr;
    m_code = nullptr;
    m_captureCount = 0;
}

bool CRegex::Compile(std::u16string_view pattern, std::string& error)
{
    // The old pattern goes first, so after a failed compile the object holds no pattern and Match
    // answers Failed.
    Free();
    if (m_compileContext == nullptr || m_matchContext == nullptr) {
        error = ErrorMessage(PCRE2_ERROR_NOMEMORY);
        return false;
    }
    int code = 0;
    PCRE2_SIZE offset = 0;
    // An empty view may carry no address; PCRE2 wants one.
    static const PCRE2_UCHAR kEmpty[1] = {0};
    const PCRE2_SPTR units = pattern.empty() ? kEmpty : reinterpret_cast<PCRE2_SPTR>(pattern.data());
    pcre2_code* compiled = pcre2_compile(units, pattern.size(), kCompileOptions, &code, &offset,
                                         static_cast<pcre2_compile_context*>(m_compileContext));
    if (compiled == nullptr) {
        error = ErrorMessage(code);
        return false;
    }
    m_code = compiled;
    std::uint32_t count = 0;
    pcre2_pattern_info(compiled, PCRE2_INFO_CAPTURECOUNT, &count);
    m_captureCount = static_cast<int>(count);
    // Data made from the pattern has room for the whole match and every group, so a match does not
    // run out of pairs.
    m_matchData = pcre2_match_data_create_from_pattern(compiled, nullptr);
    if (m_matchData == nullptr) {
        Free();
        error = ErrorMessage(PCRE2_ERROR_NOMEMORY);
        return false;
    }
    return true;
}

CRegex::EResult CRegex::Match(std::u16string_view subject, std::size_t start, unsigned flags,
                              std::string& error)
{
    if (m_code == nullptr) {
        error = ErrorMessage(PCRE2_ERROR_NULL);
        return EResult::Failed;
    }
    std::uint32_t options = 0;
    if ((flags & kAnchored) != 0) {
        options |= PCRE2_ANCHORED;
    }
    if ((flags & kEndAnchored) != 0) {
        options |= PCRE2_ENDANCHORED;
    }
    if ((flags & kNotEmptyAtStart) != 0) {
        options |= PCRE2_NOTEMPTY_ATSTART;
    }
    static const PCRE2_UCHAR kEmpty[1] = {0};
    const PCRE2_SPTR units = subject.empty() ? kEmpty : reinterpret_cast<PCRE2_SPTR>(subject.data());
    // The whole subject is passed with an offset, not a cut-off tail, so lookbehinds can still see
    // the text before `start`.
    const int rc = pcre2_match(Code(m_code), units, subject.size(), start, options, Data(m_matchData),
                               static_cast<pcre2_match_context*>(m_matchContext));
    if (rc >= 0) {
        return EResult::Found;
    }
    if (rc == PCRE2_ERROR_NOMATCH) {
        return EResult::NotFound;
    }
    error = ErrorMessage(rc);
    return EResult::Failed;
}

bool CRegex::GetGroup(int i, std::size_t& begin, std::size_t& end) const
{
    if (m_matchData == nullptr || i < 0 || i > m_captureCount) {
        return false;
    }
    // Offsets lie in pairs: group 2 begins at ovector[4] and ends at ovector[5]. A group that took
    // no part holds PCRE2_UNSET.
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(Data(m_matchData));
    const std::uint32_t pairs = pcre2_get_ovector_count(Data(m_matchData));
    if (static_cast<std::uint32_t>(i) >= pairs || ovector[2 * i] == PCRE2_UNSET) {
        return false;
    }
    begin = ovector[2 * i];
    end = ovector[2 * i + 1];
    return true;
}

}  // namespace platform
