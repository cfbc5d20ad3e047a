// libindex: prints the engine's script libraries from their tables.
//   libindex            the index of docs/libraries.md
//   libindex --blocks   the ".library" blocks for assembler programs
#include <cstdio>
#include <cstring>
#include <string>

#include "libindex/library_index.h"

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "--blocks") != 0)) {
        std::fprintf(stderr, "usage: libindex [--blocks]\n");
        return 2;
    }
    const std::string text = argc == 2 ? libindex::AssemblerBlocks() : libindex::IndexMarkdown();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
