// The regular-expression functions of the "String" library, on Shift_JIS text.
// Matching runs on UTF-16 (one unit per character); every text handed back is cut
// from the original bytes, so a character with two codes keeps the one it had.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vmlib {

// Code page 932 to UTF-16, one unit per character. False for text that is not
// code page 932 (a byte or pair without a character, a lead byte at the end).
bool SjisToUnits(std::string_view sjis, std::u16string& units);

struct SRegexAnswer {
    // A machinery error (a pattern that does not compile, a limit, text that is not
    // code page 932); `error` then says what.
    bool failed = false;
    std::string error;
    bool found = false;
    // 15 and 18: the capture list; 16: the matches taken before the end or the
    // error.
    std::vector<std::string> texts;
    // 16: whether the array was cleared (the first search ended without an error).
    bool cleared = false;
    // 20: the new text (the receiver's when failed).
    std::string text;
};

// 14 and 17 (whole), with the capture list for 15 and 18.
SRegexAnswer RegexMatch(std::string_view text, std::string_view pattern, bool whole, bool captures);
// 16.
SRegexAnswer RegexMatchAll(std::string_view text, std::string_view pattern);
// 20.
SRegexAnswer RegexReplace(std::string_view text, std::string_view pattern, std::string_view format);

// Hands an answer's buffers back for the next 16 or 20 on this thread to fill.
void KeepAnswerBuffers(SRegexAnswer&& answer);

// The notice for a failed call.
std::string RegexNoticeText(const std::string& pattern, const std::string& error);

}  // namespace vmlib
