// Writes the seed corpora of the scenario fuzz targets: scenario texts for
// scenario_text, and for scenario_compiled each text's first function compiled,
// once as a whole entry (selector 0) and once as its bare bit stream (selector 1).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "data/scenario_function.h"
#include "sfcompile/scenario_writer.h"

namespace {

// The _sj suffix applies to both adjacent pieces of the first text, since the language joins them
// into one literal. The texts must hold no zero byte, because main measures them up to the
// terminator.
const char* const kTexts[] = {
    "void Start() [\"作者\",\"花子\"] {\n'こんにちは'\nShow(1, -x, , 2.5, \"文字\", true);\n"_sj
    "if(Check(\"s\")==3)\n{\n  Go;\n}\nIF(Other()==0)\n}\n",
    "## comment\nvoid A() { /* a /* nested */ comment */ 'a' }\n. hidden\nvoid Start() { Wait(); }\n",
    "void Start { \"unterminated\n 'msg\\'s' f(1,); g(,); }",
};

// False when the file could not be opened or the write failed.
bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_scenario_seeds FOLDER_TEXT FOLDER_COMPILED\n");
        return 2;
    }
    int n = 0;
    for (const char* text : kTexts) {
        const std::vector<std::uint8_t> bytes(text, text + std::string(text).size());
        // Counts every text, even one that is not compiled, so text_1, entry_1 and body_1 come
        // from the same source.
        const std::string number = std::to_string(n++);
        if (!Write(std::string(argv[1]) + "/text_" + number, bytes)) {
            return 1;
        }
        advengine::CFunctionSyntax function;
        advengine::CToken errorToken;
        std::string error;
        // A text that does not load or parse is still a useful text seed and is already written,
        // so only its compiled forms are left out. A parsed function that fails to compile ends
        // the program with 1.
        if (!function.LoadTextFrom(bytes, "seed", "Start") || !function.Parse(errorToken, error)) {
            continue;
        }
        std::vector<std::uint8_t> body, entry;
        if (!sfcompile::WriteCompiledBody(function, body, error) ||
            !sfcompile::WrapCompiledBody(body, entry)) {
            return 1;
        }
        // The selectors go in only after wrapping; put in earlier, the 1 would become part of the
        // compressed body. The target strips this byte and wraps the rest when it is odd.
        entry.insert(entry.begin(), 0);
        body.insert(body.begin(), 1);
        if (!Write(std::string(argv[2]) + "/entry_" + number, entry) ||
            !Write(std::string(argv[2]) + "/body_" + number, body)) {
            return 1;
        }
    }
    return 0;
}
