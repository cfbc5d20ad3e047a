// A save file that its store refused to load is kept beside it before the
// store first writes over it, so a damaged file or one from another version of
// the game is never lost to the next save.
#pragma once

#include <string>

class ISaveData;

namespace savedata {

// "<name>.bad": one backup, replaced by the next refused file of that name.
std::string RefusedFileName(const std::string& name);
// True when the file is kept or no longer there; false when it exists but
// could not be copied, and then the store must not write over it.
bool KeepRefusedFile(ISaveData& data, const std::string& name);

}  // namespace savedata
