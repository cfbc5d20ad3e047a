/*
 * Walks the command line once from left to right, with one shared position that the two readers
 * advance past what they consume. The line -f="a b" c becomes the pairs (f, a b) and (empty, c).
 */
#include "mainsystem/cmd_line_cutter.h"

#include "base/string_util.h"

namespace mainsystem {

namespace {

// From the opening quote at `pos`; false when no closing quote follows.
bool ReadQuoted(const std::string& text, std::size_t& pos, std::string& value)
{
    ++pos;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // Both bytes of a Shift_JIS character are copied together, so the second is not examined
        // as a character of its own.
        if (common::IsSJISLeadByte(c) && pos + 1 < text.size()) {
            value.append(text, pos, 2);
            pos += 2;
            continue;
        }
        value.push_back(c);
        ++pos;
    }
    return false;
}

// Up to the next space or the end; the ending space is consumed.
void ReadUnquoted(const std::string& text, std::size_t& pos, std::string& value)
{
    // A quote met inside an unquoted value is an ordinary character here.
    while (pos < text.size() && text[pos] != ' ') {
        const std::size_t width = common::IsSJISLeadByte(text[pos]) && pos + 1 < text.size() ? 2 : 1;
        value.append(text, pos, width);
        pos += width;
    }
    if (pos < text.size()) {
        ++pos;
    }
}

}  // namespace

bool CCmdLineCutter::Cut(const std::string& commandLine)
{
    // Cleared first, so one object can cut several lines in turn.
    pairs_.clear();
    std::size_t pos = 0;
    while (pos < commandLine.size()) {
        const char c = commandLine[pos];
        if (c == ' ') {
            ++pos;
            continue;
        }
        std::string name;
        std::string value;
        if (c == '"') {
            // No space is required after the closing quote; what follows starts a new argument.
            if (!ReadQuoted(commandLine, pos, value)) {
                return false;
            }
        } else if (c == '-' || c == '/') {
            // The length is tested before the character is read. A switch that ends right after
            // its "=" passes and gets an empty value, while a plain argument beginning with - or /
            // has to be quoted.
            if (pos + 2 >= commandLine.size() || commandLine[pos + 2] != '=') {
                return false;
            }
            name.assign(1, commandLine[pos + 1]);
            pos += 3;
            if (pos < commandLine.size() && commandLine[pos] == '"') {
                if (!ReadQuoted(commandLine, pos, value)) {
                    return false;
                }
            } else {
                ReadUnquoted(commandLine, pos, value);
            }
        } else {
            ReadUnquoted(commandLine, pos, value);
        }
        pairs_.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

}  // namespace mainsystem
