#include "setup/installer/installer_messages.h"

#include <cstdarg>
#include <cstdio>

#include "setup/common/setup_path.h"
#include "setup/installer/install_context.h"

namespace {

DialogWindow* g_messageOwner = nullptr;

std::string FormatMessage(const char* format, va_list args)
{
    char buffer[16384];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    return buffer;
}

}  // namespace

int ShowInstallerBox(DialogWindow* owner, const std::string& text, MessageButtons buttons)
{
    MessageRequest request;
    request.caption = "Installer";
    request.text = text;
    request.buttons = buttons;
    return GetDialogRunner().ShowMessage(owner, request);
}

std::string InstallKeyPath(const InstallSettings& settings)
{
    // An empty key names the root itself.
    const std::string key = PathRemoveSeparator(settings.registryKey);
    return key.empty() ? std::string("HKEY_LOCAL_MACHINE") : "HKEY_LOCAL_MACHINE\\" + key;
}

std::string UninstallKeyPath(const InstallSettings& settings)
{
    return "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvelGame_" +
           PathFileNamePart(PathRemoveSeparator(settings.registryKey));
}

DialogWindow* InstallerMessageOwner()
{
    return g_messageOwner;
}

void SetInstallerMessageOwner(DialogWindow* owner)
{
    g_messageOwner = owner;
}

bool ReportInstallError(InstallContext& context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatMessage(format, args);
    va_end(args);
    if (context.threadRunning) {
        context.errorText.Append(text);
    } else {
        ShowInstallerBox(context.owner, text, MessageButtons::Ok);
    }
    return false;
}

void ShowInstallerMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatMessage(format, args);
    va_end(args);
    ShowInstallerBox(g_messageOwner, text, MessageButtons::Ok);
}

int AskInstallerYesNo(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatMessage(format, args);
    va_end(args);
    return ShowInstallerBox(g_messageOwner, text, MessageButtons::YesNo);
}
