// libindex: prints the engine's script libraries from their tables.
//   libindex                      the index of docs/libraries.md
//   libindex --blocks             the ".library" blocks for assembler programs
//   libindex --block NAME FILE    the block of one library, written to FILE
#include <cstdio>
#include <cstring>
#include <string>

#include "hostfile/host_file.h"
#include "libindex/library_index.h"
#include "vm/library_table.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: libindex [--blocks | --block NAME FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--block") == 0) {
        const ryn3vm::CLibraryTable* table = libindex::FindLibrary(argv[2]);
        if (table == nullptr) {
            std::fprintf(stderr, "libindex: no library named %s\n", argv[2]);
            return 1;
        }
        const std::string block = table->AssemblerBlock();
        if (!hostfile::WriteHostFile(argv[3], block.data(), block.size())) {
            std::fprintf(stderr, "libindex: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "--blocks") != 0)) {
        return Usage();
    }
    const std::string text = argc == 2 ? libindex::AssemblerBlocks() : libindex::IndexMarkdown();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
