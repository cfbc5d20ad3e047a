// On X the host's input-method support, the X libraries and GTK with the
// libraries under it (the debugger window's tests run it in this process) keep
// allocations to the end of the process; they are the system's, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb.so\nleak:libgtk-3\nleak:libgdk-3\n"
           "leak:libglib-2.0\nleak:libgobject-2.0\nleak:libgio-2.0\nleak:libfontconfig\nleak:libpango\n"
           "leak:libcairo\nleak:libharfbuzz\nleak:libatk\nleak:libpixman\nleak:libgdk_pixbuf\n"
           "leak:libepoxy\n";
}
