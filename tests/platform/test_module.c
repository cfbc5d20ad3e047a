/* Loaded by the shared-library tests: one export to look up. */
int VeyraTestModuleAnswer(void)
{
    return 42;
}
