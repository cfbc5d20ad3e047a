// The text dump of the parts' persistent objects: one "key = value" line per
// property, under the indent prefix of the object that holds it.
#pragma once

#include <string>

namespace partsengine {

class CDumpText {
public:
    CDumpText(const std::string& prefix, std::string& out) : prefix_(prefix), out_(out) {}

    // The prefix, the line and a carriage return with a line feed.
    void AddLine(const std::string& line);
    // The dump of an object held by this one, one level further in.
    CDumpText Nested() const { return CDumpText(prefix_ + "*\t", out_); }
    const std::string& GetPrefix() const { return prefix_; }

private:
    std::string prefix_;
    std::string& out_;
};

// Backslashes, line feeds and double quotes made safe for a quoted value of
// definition text; the second byte of a double-byte character is left alone.
// Shared with the construction steps, which dump their texts the same way.
std::string EscapeEXString(const std::string& text);

}  // namespace partsengine
