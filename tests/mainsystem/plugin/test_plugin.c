/* A plug-in library for the loader's tests: it keeps the supplier it is given so
   a test can tell which copy was loaded and whether it was handed over. */
#include <stddef.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT void* receivedSupplier = NULL;
EXPORT int supplierCalls = 0;

#ifndef VEYRA_PLUGIN_WITHOUT_SUPPLIER
EXPORT void SetComponentSupplier(void* supplier)
{
    receivedSupplier = supplier;
    ++supplierCalls;
}
#endif
