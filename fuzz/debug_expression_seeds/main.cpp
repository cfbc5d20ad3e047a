// Writes the seed corpus of the breakpoint-condition fuzz target: one condition of
// each syntactic shape per file.
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    static const char* const kConditions[] = {
        "score == 42 && flag",    "a ? b : d ? e : f", "int 1.9 + 0x1F - 0b101 << 2",
        "\"n=%d\" % 5 + \"\\n\"", "s.m[2].x !== NULL", "-(~x) % 3 >= 'A' || '\\t' == 9",
        "float e / 2.5 != 1.",    "(((1 + 2",
    };
    int n = 0;
    for (const char* condition : kConditions) {
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++) + ".txt";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return 1;
        }
        std::fputs(condition, file);
        std::fclose(file);
    }
    return 0;
}
