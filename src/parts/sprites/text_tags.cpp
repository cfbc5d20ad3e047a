/*
 * Cuts a text into tokens and reads the tags among them. SplitTextTokens yields line feeds, whole
 * "${...}" tags and the stretches of text between them, and TagNameOf tells a tag from plain text.
 * The readers then take a tag apart with SplitTagWords, which keeps quoted parts together.
 * Malformed values are not errors: a position or time falls back to a default, and a font
 * attribute is skipped.
 */
#include "parts/sprites/text_tags.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/debug_output.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"

namespace partsengine {

namespace {

constexpr auto& kUnterminatedTag = "${ に対応する } がありません\n"_sj;
// Stands in code order, so the name of code n is at index n - 1: left to right, then from the top
// row to the bottom.
constexpr const char* kPositionNames[9] = {"左上"_sj, "中上"_sj, "右上"_sj, "左中"_sj, "中中"_sj,
                                           "右中"_sj, "左下"_sj, "中下"_sj, "右下"_sj};
// The lower left, which is also the position a new text sprite starts with.
constexpr uint8_t kDefaultPosition = 7;

// What "%d" reads at the front of the text; out-of-range values are held at the int range.
bool ScanInt(const std::string& text, int32_t& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    // Read in a wider type so that the clamp sees the value before it is narrowed. "12px" gives
    // 12, and text that does not begin with a number leaves value untouched.
    const long long read = std::strtoll(begin, &end, 10);
    if (end == begin) {
        return false;
    }
    value = static_cast<int32_t>(std::clamp<long long>(read, INT32_MIN, INT32_MAX));
    return true;
}

bool ScanFloat(const std::string& text, float& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const float read = std::strtof(begin, &end);
    if (end == begin) {
        return false;
    }
    value = read;
    return true;
}

// The token without "${" and "}".
std::string InnerOf(const std::string& token)
{
    // Two characters go in front and one behind, so "${a}" gives "a" and "${}" gives an empty
    // string.
    return token.size() > 3 ? token.substr(2, token.size() - 3) : std::string();
}

// Each word of the inner text that is exactly "name=value".
std::vector<std::pair<std::string, std::string>> Attributes(const std::string& token)
{
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const std::string& word : SplitTagWords(InnerOf(token), " ")) {
        std::vector<std::string> parts = SplitTagWords(word, "=");
        // The name of the tag has no value and drops out here, as does "a=b=c" with its three
        // parts. "font size=20 r=255" leaves size and r.
        if (parts.size() == 2) {
            attributes.emplace_back(std::move(parts[0]), std::move(parts[1]));
        }
    }
    return attributes;
}

}  // namespace

std::vector<std::string> SplitTextTokens(const std::string& text, bool tagsOn, bool showLineBreaks)
{
    std::vector<std::string> tokens;
    const size_t size = text.size();
    // A "}" ends a tag opened at s when an even number of quotes lies between them: the
    // first such brace at or after each position, for either parity of the quotes before
    // it, found once, so that a text full of unclosed tags is not searched to its end
    // again and again.
    std::vector<size_t> nextClose[2];
    if (tagsOn) {
        nextClose[0].assign(size + 1, std::string::npos);
        nextClose[1].assign(size + 1, std::string::npos);
        std::vector<uint8_t> parity(size + 1, 0);
        for (size_t i = 0; i < size; ++i) {
            // parity[i] is 1 when an odd number of quotes stands before position i.
            parity[i + 1] = static_cast<uint8_t>(parity[i] ^ (text[i] == '"' ? 1 : 0));
        }
        for (size_t i = size; i-- > 0;) {
            for (int p = 0; p < 2; ++p) {
                nextClose[p][i] = nextClose[p][i + 1];
            }
            if (text[i] == '}') {
                // Going from the back, each entry inherits the next one unless a brace stands
                // here, so it holds the nearest brace with that parity.
                nextClose[parity[i]][i] = i;
            }
        }
        // Indexed by the parity at the search's start from here on.
        for (size_t i = 0; i < size; ++i) {
            if (parity[i] == 1) {
                // From here table 0 answers for a search started at i. In "${a "}" b}" the brace
                // at 5 has one quote before it, so entry 2 leads past it to the brace at 9.
                std::swap(nextClose[0][i], nextClose[1][i]);
            }
        }
    }
    size_t start = 0;
    while (start < size) {
        size_t i = start;
        size_t end = size;
        while (i < size) {
            const auto byte = static_cast<uint8_t>(text[i]);
            if (common::IsSJISLeadByte(byte)) {
                // A lead byte at the very end stands alone.
                i += i + 1 < size ? 2 : 1;
                continue;
            }
            if (byte == '\n') {
                end = i == start ? i + 1 : i;
                break;
            }
            if (tagsOn && byte == '$' && i + 1 < size && text[i + 1] == '{') {
                // The text before a tag is handed out first, so that the tag begins a token of its
                // own, as TagNameOf requires.
                if (i != start) {
                    end = i;
                    break;
                }
                // i + 2 is at most size, and the extra entry there is npos, so a "${" at the very
                // end stays within the table.
                const size_t close = nextClose[0][i + 2];
                if (close != std::string::npos) {
                    end = close + 1;
                    break;
                }
                common::DebugOutput(kUnterminatedTag);
            }
            ++i;
        }
        std::string token = text.substr(start, end - start);
        // With breaks shown, "a\nb" gives "a", " ", "\n" and "b".
        if (showLineBreaks && token == "\n") {
            tokens.emplace_back(" ");
        }
        tokens.push_back(std::move(token));
        start = end;
    }
    return tokens;
}

std::string TagNameOf(const std::string& token, bool tagsOn)
{
    if (!tagsOn || token.size() <= 2 || token.compare(0, 2, "${") != 0 || token.back() != '}') {
        return {};
    }
    // The token ends in "}", so the search always finds an end. "${font size=9}" gives "font", and
    // "${}" gives an empty name, just like plain text.
    const size_t end = token.find_first_of("} ", 2);
    return token.substr(2, end - 2);
}

std::vector<std::string> SplitTagWords(const std::string& text, const char* delimiters)
{
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // Delimiters between quotes do not split, and the quotes stay in the word. Without a
            // closing quote the rest of the text is taken.
            const size_t close = text.find('"', i + 1);
            const size_t stop = close == std::string::npos ? text.size() : close + 1;
            word.append(text, i, stop - i);
            // The loop adds one, so reading goes on right after the quoted part.
            i = stop - 1;
        } else if (std::strchr(delimiters, c) != nullptr && c != '\0') {
            if (!word.empty()) {
                words.push_back(std::move(word));
                // A moved-from string has no specified content, so it is cleared before the next
                // word.
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

uint8_t ReadPosTag(const std::string& token)
{
    const std::vector<std::string> words = SplitTagWords(InnerOf(token), " ");
    // The words are the name of the tag and one position name; any other count gives the default.
    if (words.size() != 2) {
        return kDefaultPosition;
    }
    for (uint8_t code = 1; code <= 9; ++code) {
        if (words[1] == kPositionNames[code - 1]) {
            return code;
        }
    }
    return kDefaultPosition;
}

int32_t ReadTimeTag(const std::string& token)
{
    // The braces are left on: "${time 50}" splits into "${time" and "50}", and ScanInt stops at
    // the brace with 50. A missing or unreadable number gives 0.
    const std::vector<std::string> words = SplitTagWords(token, " @");
    int32_t value = 0;
    if (words.size() != 2 || !ScanInt(words[1], value)) {
        return 0;
    }
    return value;
}

void ApplyFontTag(const std::string& token, CTextDecoration& decoration)
{
    textsurface::CTextSurfaceProperty& p = decoration.property;
    // Attributes apply in order, so a repeated one is decided by the last. A quoted number such as
    // size="20" does not scan, because the quote is still there, and is skipped.
    for (const auto& [name, text] : Attributes(token)) {
        int32_t i = 0;
        float f = 0;
        const bool isInt = ScanInt(text, i);
        const bool isFloat = ScanFloat(text, f);
        auto colour = [&](int channel, bool edge) {
            if (!isInt) {
                return;
            }
            int32_t rgb[3];
            for (int c = 0; c < 3; ++c) {
                // The setters take all three channels, so the other two are read back first: g=99
                // on (10, 20, 30) gives (10, 99, 30).
                rgb[c] = edge ? p.GetEdgeColour(c) : p.GetColour(c);
            }
            rgb[channel] = i;
            if (edge) {
                p.SetEdgeColour(rgb[0], rgb[1], rgb[2]);
            } else {
                p.SetColour(rgb[0], rgb[1], rgb[2]);
            }
        };
        if (name == "type" && isInt) {
            p.SetFontType(i);
        } else if (name == "size" && isInt) {
            p.SetSize(i);
        } else if (name == "r" || name == "g" || name == "b") {
            colour(name == "r" ? 0 : name == "g" ? 1 : 2, false);
        } else if (name == "bold" && isFloat) {
            p.SetWeight(f);
        } else if (name == "edge" && isFloat) {
            p.SetEdgeWeight(f);
        } else if (name == "er" || name == "eg" || name == "eb") {
            colour(name == "er" ? 0 : name == "eg" ? 1 : 2, true);
        } else if (name == "leading" && isInt) {
            decoration.lineSpacing = i;
        } else if (name == "tracking" && isInt) {
            decoration.characterSpacing = i;
        }
    }
}

std::string ReadRubyTag(const std::string& token, CTextDecoration& decoration)
{
    std::string ruby;
    for (const auto& [name, text] : Attributes(token)) {
        if (name == "text") {
            ruby = text;
        }
    }
    // Quotes let the ruby text hold spaces; one is removed at each end, so text="" gives an empty
    // ruby.
    if (!ruby.empty() && ruby.front() == '"') {
        ruby.erase(0, 1);
    }
    if (!ruby.empty() && ruby.back() == '"') {
        ruby.pop_back();
    }
    // The other attributes of the tag style the ruby itself; "text" is no font attribute and is
    // passed over there.
    ApplyFontTag(token, decoration);
    return ruby;
}

}  // namespace partsengine
