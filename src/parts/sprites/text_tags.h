// The inline tags of a text part's text, "${name ...}": cutting the text into
// tokens and reading the values of "pos", "time", "font" and "ruby".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parts/sprites/text_decoration.h"

namespace partsengine {

// Plain stretches, single line feeds and (with tags on) whole tags, in text
// order. With line breaks shown every line feed token follows a space token.
std::vector<std::string> SplitTextTokens(const std::string& text, bool tagsOn, bool showLineBreaks);
// The tag's name; empty for plain text and for everything while tags are off.
std::string TagNameOf(const std::string& token, bool tagsOn);
// Words between runs of the delimiters; a double-quoted stretch stays whole, quotes included.
std::vector<std::string> SplitTagWords(const std::string& text, const char* delimiters);

// The position code a "pos" tag names; 7 for anything else.
uint8_t ReadPosTag(const std::string& token);
// The time per character of a "time" tag; 0 when it is malformed.
int32_t ReadTimeTag(const std::string& token);
// Applies a tag's font attributes, in the order given; malformed ones are skipped.
void ApplyFontTag(const std::string& token, CTextDecoration& decoration);
// The ruby text of a "ruby" tag without its quotes; its font attributes go to the decoration.
std::string ReadRubyTag(const std::string& token, CTextDecoration& decoration);

}  // namespace partsengine
