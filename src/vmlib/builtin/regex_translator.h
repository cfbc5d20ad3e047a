// Reads a regular expression by the ECMAScript grammar (with the literal "]", "}"
// and "{" of web browsers) and writes the same expression in PCRE2's syntax, so
// that PCRE2 never reads a pattern the way ECMAScript would not. Iterative: no
// nesting of the pattern ever nests a call.
#pragma once

#include <string>
#include <string_view>

namespace vmlib {

// False with the reason (worded as PCRE2 words its own) when the pattern breaks
// the grammar or its translation would be longer than PCRE2 accepts.
bool TranslateRegex(std::u16string_view pattern, std::u16string& out, std::string& error);

}  // namespace vmlib
