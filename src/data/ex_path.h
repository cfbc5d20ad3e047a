// Dotted paths into definition trees.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace exfile {

// Splits at full stops outside quoted stretches. Double-byte characters are never
// split; inside a quoted stretch a backslash keeps itself and the byte after it.
// The quotes of a stretch are dropped. A text without a full stop is one part.
std::vector<std::string> SplitPath(std::string_view path);
// Drops every double quote that does not follow a backslash.
std::string RemoveQuotes(std::string_view name);

}  // namespace exfile
