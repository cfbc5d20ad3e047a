// Scaffolding until these system libraries exist: nothing is made and every
// step succeeds.
#include "vmlib/vmlib_components.h"

namespace vmlib {

bool CreateSystemService()
{
    return true;
}

void ReleaseSystemService() {}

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

}  // namespace vmlib
