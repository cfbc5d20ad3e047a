// VeyraRun: the engine program.
#include "mainsystem/entry.h"
#include "platform/process_memory.h"

// Sets up memory reuse, then runs the engine on the joined command line.
int main(int argc, char** argv)
{
    platform::KeepFreedMemoryForReuse();
    return mainsystem::RunEntry(mainsystem::JoinCommandLine(argc, argv));
}
