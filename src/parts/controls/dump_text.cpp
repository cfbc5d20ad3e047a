/*
 * Appends prefixed lines to a string that nested dumps share.
 */
#include "parts/controls/dump_text.h"

namespace partsengine {

void CDumpText::AddLine(const std::string& line)
{
    out_ += prefix_;
    out_ += line;
    out_ += "\r\n";
}

}  // namespace partsengine
