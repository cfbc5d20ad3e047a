// modelpack: writes 3-D model files. "pack DESC OUTFOLDER" writes the ".pol",
// ".mot" and ".bone" files of a text description (see model_description.h);
// "obj IN.obj OUT.pol" writes the geometry of a Wavefront OBJ file as a model.
#include <cstdio>
#include <string>

#include "modelpack/modelpack_command.h"

int main(int argc, char** argv)
{
    if (argc != 4 || (std::string(argv[1]) != "pack" && std::string(argv[1]) != "obj")) {
        std::fputs("usage: modelpack pack DESC OUTFOLDER\n       modelpack obj IN.obj OUT.pol\n", stderr);
        return 2;
    }
    std::string error;
    const bool done = std::string(argv[1]) == "pack" ? modelpack::PackCommand(argv[2], argv[3], error)
                                                     : modelpack::ObjCommand(argv[2], argv[3], error);
    if (!done) {
        std::fprintf(stderr, "modelpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
