/*
 * Holds the strings whose c_str() pointers the getters lend, so a pointer taken before Set must
 * not be used after it.
 */
#include "mainsystem/rynx_path.h"

#include "base/path_text.h"

namespace mainsystem {

void CRynxPath::Set(const std::string& baseFolder, const std::string& saveRoot)
{
    baseFolder_ = common::AddSeparator(common::RemoveTrailingSeparator(baseFolder));
    gameFolder_ = baseFolder_;
    saveRoot_ = common::AddSeparator(saveRoot);
}

}  // namespace mainsystem
