// setup_medium INSTALLSET FILE...: writes the sample medium's settings, large
// file, picture and file list; FILEs are paths below INSTALLSET/InstallData.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/setup/host/setup_host.h"
#include "setup/medium/medium_writer.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: setup_medium INSTALLSET [FILE...]\n");
        return 2;
    }
    std::string installSet;
    if (!platform::SetupEnginePath(argv[1], installSet)) {
        return 2;
    }
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        std::string path;
        if (!platform::SetupEnginePath(argv[i], path)) {
            return 2;
        }
        files.push_back(path);
    }
    return WriteSampleMedium(installSet, files) ? 0 : 1;
}
