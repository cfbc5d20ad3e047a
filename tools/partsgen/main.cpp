// partsgen: makes the "PartsEngine" dispatcher table, its handler declarations,
// the assembler block and the index from the function list.
//   partsgen LIST.tsv OUTPUT_FOLDER
// A file is rewritten only when its text changes, so the library rebuilds only
// when the list does.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostfile/host_file.h"
#include "partsgen/partsengine_list.h"

namespace {

bool WriteIfChanged(const std::string& path, const std::string& text)
{
    std::ifstream old(path, std::ios::binary);
    if (old) {
        std::ostringstream current;
        current << old.rdbuf();
        if (current.str() == text) {
            return true;
        }
    }
    return hostfile::WriteHostFile(path, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: partsgen LIST.tsv OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "partsgen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<partsgen::SFunctionRow> rows;
    std::vector<std::string> errors;
    if (!partsgen::ReadFunctionList(text.str(), rows, errors)) {
        for (const std::string& error : errors) {
            std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
        }
        return 1;
    }
    const std::string folder = argv[2];
    const bool written =
        WriteIfChanged(folder + "/partsengine_table.inc", partsgen::MakeDispatchTable(rows)) &&
        WriteIfChanged(folder + "/partsengine_handlers.inc", partsgen::MakeHandlerDeclarations(rows)) &&
        WriteIfChanged(folder + "/partsengine.qasm", partsgen::MakeAssemblerBlock(rows)) &&
        WriteIfChanged(folder + "/partsengine.md", partsgen::MakeIndex(rows));
    if (!written) {
        std::fprintf(stderr, "partsgen: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
