#include "base/debug_output.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "base/output_log.h"
#include "platform/debug_console.h"
#include "platform/shared_memory.h"

namespace common {

namespace {

std::atomic<bool> g_consoleMode{false};

struct Hooks {
    std::shared_mutex lock;
    InterfaceProvider provider;
    IDENotifier notifier;
};

Hooks& GetHooks()
{
    static Hooks hooks;
    return hooks;
}

}  // namespace

void SetConsoleMode(bool console)
{
    g_consoleMode.store(console);
}

bool IsConsoleMode()
{
    return g_consoleMode.load();
}

void SetInterfaceProvider(InterfaceProvider provider)
{
    Hooks& hooks = GetHooks();
    std::unique_lock guard(hooks.lock);
    hooks.provider = std::move(provider);
}

void* QueryProvidedInterface(const InterfaceId& id)
{
    Hooks& hooks = GetHooks();
    std::shared_lock guard(hooks.lock);
    return hooks.provider ? hooks.provider(id) : nullptr;
}

void SetIDENotifier(IDENotifier notifier)
{
    Hooks& hooks = GetHooks();
    std::unique_lock guard(hooks.lock);
    hooks.notifier = std::move(notifier);
}

void DebugOutput(const std::string& text)
{
    // In console mode the console is the one terminal channel: the debugger
    // copy goes to the same terminal and would print every line twice.
    if (IsConsoleMode()) {
        platform::WriteConsoleLine(text);
    } else {
        platform::WriteDebuggerText(text);
    }
    SendDebugTextToIDE(text);
    if (OutputLogAcquire()) {
        CInterfacePtr<IOutputLog> log(OutputLogHolder());
        if (log) {
            log->AddTextToDefault(text.c_str());
        }
    }
}

void DebugOutputLine(const std::string& text)
{
    DebugOutput(text + "\n");
}

void SendDebugTextToIDE(const std::string& text)
{
    auto* ide = static_cast<IIDEWnd*>(QueryProvidedInterface(IID_IIDEWnd));
    if (ide == nullptr) {
        return;
    }
    std::uint64_t window = ide->GetWindowHandle();
    if (window == 0) {
        return;
    }
    // A name already in use (the receiver still holds the previous text, or
    // another thread is sending) makes Create fail: this text skips the IDE.
    platform::SharedMemory mapping;
    if (!mapping.Create(kIDEOutputMappingName, text.size() + 1) || !mapping.WriteText(text)) {
        return;
    }
    IDENotifier notifier;
    {
        Hooks& hooks = GetHooks();
        std::shared_lock guard(hooks.lock);
        notifier = hooks.notifier;
    }
    if (notifier) {
        notifier(window);
    }
}

}  // namespace common
