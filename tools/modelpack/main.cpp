// modelpack: writes 3-D model files. "pack DESC OUTFOLDER" writes the ".pol",
// ".mot" and ".bone" files of a text description (see model_description.h);
// "obj IN.obj OUT.pol" writes the geometry of a Wavefront OBJ file as a model;
// "fbx IN.pol OUT.fbx [options]" writes a model as the engine's FBX text export
// (see fbx_command.h).
#include <cstdio>
#include <string>
#include <vector>

#include "modelpack/fbx_command.h"
#include "modelpack/modelpack_command.h"

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    const bool fbx = command == "fbx" && argc >= 4;
    if (!fbx && (argc != 4 || (command != "pack" && command != "obj"))) {
        std::fputs(
            "usage: modelpack pack DESC OUTFOLDER\n       modelpack obj IN.obj OUT.pol\n"
            "       modelpack fbx IN.pol OUT.fbx [--position x,y,z] [--scale x,y,z] "
            "[--angles a1,a2,a3] [--name NAME --instance N]\n",
            stderr);
        return 2;
    }
    std::string error;
    bool done = false;
    if (fbx) {
        done = modelpack::FbxCommand(std::vector<std::string>(argv + 2, argv + argc), error);
    } else {
        done = command == "pack" ? modelpack::PackCommand(argv[2], argv[3], error)
                                 : modelpack::ObjCommand(argv[2], argv[3], error);
    }
    if (!done) {
        std::fprintf(stderr, "modelpack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
