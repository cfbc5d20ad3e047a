// Scaffolding until these system libraries exist: nothing is made and every
// step succeeds.
#include "vmlib/vmlib_components.h"

namespace vmlib {

bool CreateSystemService()
{
    return true;
}

void ReleaseSystemService() {}

bool CreateReadSkipStore()
{
    return true;
}

void ReleaseReadSkipStore() {}

bool InitReadSkipStore(int, const std::string&)
{
    return true;
}

bool CreatePassRegister()
{
    return true;
}

void ReleasePassRegister() {}

bool CreateVSFile()
{
    return true;
}

void ReleaseVSFile() {}

bool CreateCommonSystemData()
{
    return true;
}

void ReleaseCommonSystemData() {}

bool CreateHTTPDownloader()
{
    return true;
}

void ReleaseHTTPDownloader() {}

bool CreateClipboard()
{
    return true;
}

void ReleaseClipboard() {}

bool CreateTextFileManager()
{
    return true;
}

void ReleaseTextFileManager() {}

}  // namespace vmlib
