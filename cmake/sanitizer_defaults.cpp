// Built into every program of the AddressSanitizer builds: the defaults the sanitizer reads at start.
// ASAN_OPTIONS in the environment still adds to them and overrides them.
//
// intercept_tls_get_addr=0: with it on, the sanitizer records each thread-local block a loaded module
// asks for, and the leak check later scans those blocks. Its runtime guesses the size of a block that
// starts 16 bytes into a page by reading a header in front of it that the C library no longer writes;
// there it reads the allocator's own chunk header, takes a small number for an address and crashes
// the leak check ("Tracer caught signal 11") after every test has passed. Mesa and LLVM make such
// blocks, so a GPU test program hit it now and then. The blocks are still found without it: the
// dynamic linker allocates them, and the leak check counts what the linker allocated as reachable and
// scans it.
//
// quarantine_size_mb=64 (a quarter of the default): freed blocks stay poisoned until 64 MB more has been
// freed after them, still far more than any test frees between a free and a late use. With the full
// quarantine, programs that free a lot (Mesa's shader compiler above all) kept taking fresh pages
// from the system instead of reusing freed ones, and the page faults and fills were a fifth of the
// test programs' processor time.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0:quarantine_size_mb=64";
}
