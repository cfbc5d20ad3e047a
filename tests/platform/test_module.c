/* Loaded by the shared-library tests. Built twice: with RunPatch as a patch
   library, and without it (VEYRA_NO_RUN_PATCH) as one that lacks the export. */
#include <stdint.h>
#include <string.h>

int VeyraTestModuleAnswer(void)
{
    return 42;
}

#ifndef VEYRA_NO_RUN_PATCH
/* Answers 77 only when every argument arrived as the test passed it. */
int RunPatch(uint64_t instance, uint64_t previous, const char* commandLine, int showMode, const char* text)
{
    if (instance == 11 && previous == 0 && strcmp(commandLine, "-C") == 0 && showMode == 5 &&
        strlen(text) == 33) {
        return 77;
    }
    return -1;
}
#endif
