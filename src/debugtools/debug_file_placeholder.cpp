// Scaffolding until the debug-information reader exists: the file is not read,
// so development mode stays off and the dictionaries are empty.
#include "debugtools/debug_file.h"

namespace debugfile {

bool CDebugFile::Load(const std::string&)
{
    debugMode_ = false;
    return true;
}

}  // namespace debugfile
