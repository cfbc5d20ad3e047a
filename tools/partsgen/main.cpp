// partsgen: makes a list-driven library's dispatcher table, its handler
// declarations, the assembler block and the index from its function list.
//   partsgen LIST.tsv OUTPUT_FOLDER [LIBRARY]
// LIBRARY is "PartsEngine" (the default) or "LumboEngine"; the files are named
// after it (partsengine_table.inc, lumboengine_table.inc, ...).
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
    if (argc != 3 && argc != 4) {
        std::fputs("usage: partsgen LIST.tsv OUTPUT_FOLDER [PartsEngine|LumboEngine]\n", stderr);
        return 2;
    }
    const partsgen::SListProfile* profile =
        argc == 4 ? partsgen::FindProfile(argv[3]) : &partsgen::PartsEngineProfile();
    if (profile == nullptr) {
        std::fprintf(stderr, "partsgen: no function list is known for the library %s\n", argv[3]);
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
    if (!partsgen::ReadFunctionList(text.str(), rows, errors, *profile)) {
        for (const std::string& error : errors) {
            std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
        }
        return 1;
    }
    const std::string base = std::string(argv[2]) + "/" + profile->stem;
    const bool written =
        WriteIfChanged(base + "_table.inc", partsgen::MakeDispatchTable(rows, *profile)) &&
        WriteIfChanged(base + "_handlers.inc", partsgen::MakeHandlerDeclarations(rows, *profile)) &&
        WriteIfChanged(base + ".qasm", partsgen::MakeAssemblerBlock(rows, *profile)) &&
        WriteIfChanged(base + ".md", partsgen::MakeIndex(rows, *profile));
    if (!written) {
        std::fprintf(stderr, "partsgen: cannot write into %s\n", argv[2]);
        return 1;
    }
    return 0;
}
