/*
 * Points the engine's base folder, its notices and the test host at one scratch folder, or sets
 * none of them when the folder is not valid, so check IsValid before using host.
 */
#include "bench_host.h"

#include <cstdio>

#include "base/file.h"
#include "platform/message_box.h"

namespace bench {

CBenchHost::CBenchHost(const std::string& stem) : folder(stem)
{
    if (!folder.IsValid()) {
        return;
    }
    filesystem::SetBaseFolder(folder.EnginePath());
    platform::SetMessageBoxResponder([](const platform::MessageBoxRequest& request) {
        std::fprintf(stderr, "notice: %s\n", request.text.c_str());
        return platform::kMessageBoxOk;
    });
    host.baseFolder = folder.EnginePath();
    host.saveRoot = folder.EnginePath();
    host.codeName = folder.EnginePath() + "code.qcf";
}

}  // namespace bench
