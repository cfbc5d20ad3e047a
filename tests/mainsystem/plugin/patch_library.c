/* A patch library for the entry's tests: it takes over the run and ends it with
   23 when the entry handed it the command line, the show mode and the start-up
   text, 24 otherwise. Built without its entry point too. */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int patchLibraryLoaded = 1;

#ifndef VEYRA_PATCH_WITHOUT_ENTRY
EXPORT int RunPatch(uint64_t instance, uint64_t previous, const char* commandLine, int showMode,
                    const char* text)
{
    (void)instance;
    (void)previous;
    return strcmp(commandLine, "-C=1") == 0 && showMode == 1 && strlen(text) == 33 ? 23 : 24;
}
#endif
