// VeyraRun: the engine program.
#include "mainsystem/entry.h"

int main(int argc, char** argv)
{
    return mainsystem::RunEntry(mainsystem::JoinCommandLine(argc, argv));
}
