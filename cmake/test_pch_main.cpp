// The program whose precompiled header every test program reuses; it is never run.
int main()
{
    return 0;
}
