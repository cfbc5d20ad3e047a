/*
 * Keeps both values in function-local statics built on first use, so even code running during
 * static initialisation can ask for them.
 */
#include "mainsystem/process_values.h"

namespace mainsystem {

namespace {

std::string& SaveFolder()
{
    static std::string folder;
    return folder;
}

}  // namespace

const std::string& GetStartupText()
{
    static const std::string text = "k7m2q9x4v1r8t3w6y0z5p2n7c4b9d1f6h";
    return text;
}

const std::string& GetSaveFolder()
{
    return SaveFolder();
}

void SetSaveFolder(const std::string& folder)
{
    SaveFolder() = folder;
}

}  // namespace mainsystem
