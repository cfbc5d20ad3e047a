// VeyraRun: the engine program. Until the main system exists this entry only
// names the engine and the game folder it was asked to run.
#include <cstdio>

int main(int argc, char** argv)
{
    std::printf("VeyraRun 0.1.0\n");
    if (argc > 1) {
        std::printf("game folder: %s\n", argv[1]);
    }
    return 0;
}
