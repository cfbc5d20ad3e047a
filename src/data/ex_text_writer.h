// Writes a definition set as definition text that the text reader takes back to
// the same set.
#pragma once

#include <string>

#include "data/ex_define_factory.h"

class IString;

namespace exfile {

// Plain values first, then arrays, tables and trees; each group in byte order of
// the names, so a set read back from the text writes the same bytes again.
// Definitions without a value are left out. Lines end in CR LF.
std::string WriteDefinitionsAsText(const CDefineDataFactory& set);
std::string WriteDefinitionText(const CDefineData& definition);
// Sets the whole text into the target when there is one.
void WriteText(const CDefineDataFactory& set, IString* target);

// False, with the name of the first definition and the reason, for a set holding
// what the text cannot carry: a carriage return or a cut double-byte character
// in a text or name, a full stop in a top-level name, NaN or infinity, an empty
// array or an array holding arrays, tables or trees, a table without columns,
// with a key of no index type, short or long rows, cells its column types would
// change, or repeated keys, and a tree without nodes or with twin sibling names.
bool CanWriteAsText(const CDefineDataFactory& set, std::string& problem);

// True when a lead byte ends the text or stands before a byte that cannot end a
// double-byte character. The reader takes whatever byte follows a lead byte into
// the character, a closing quote or a line feed too, so such a text written out
// does not read back as it was.
bool CutsADoubleByteCharacter(const std::string& text);

}  // namespace exfile
