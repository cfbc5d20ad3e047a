// Taking Shift_JIS paths apart. The separator is the single byte '\\'; a
// trail byte 0x5C of a double-byte character is never taken for one.
#pragma once

#include <string>

namespace common {

// Text after the last '.' of the file name, lower-cased; "" when none.
std::string GetExtension(const std::string& path);
// The path up to that dot; the whole path when there is none.
std::string RemoveExtension(const std::string& path);
// RemoveExtension followed by the new text as given (it carries its dot).
std::string ChangeExtension(const std::string& path, const std::string& extension);
// Up to and including the last separator; "" when there is none.
std::string GetFolder(const std::string& path);
// GetFolder without its trailing separator.
std::string RemoveFileName(const std::string& path);
// After the last separator; the whole path when there is none.
std::string GetFileName(const std::string& path);
// Appends a separator unless the path already ends in one ("" gives "\\").
std::string AddSeparator(const std::string& path);
// Drops one trailing separator, also from a drive root.
std::string RemoveTrailingSeparator(const std::string& path);

}  // namespace common
