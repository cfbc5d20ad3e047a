// The plug-in libraries named by "LoadDLL" in the start-up settings.
#pragma once

#include <memory>
#include <string>
#include <vector>

class IComponentSupplier;

namespace platform {
class SharedLibrary;
}

namespace mainsystem {

class CLoadDLL {
public:
    CLoadDLL();
    CLoadDLL(const CLoadDLL&) = delete;
    CLoadDLL& operator=(const CLoadDLL&) = delete;
    virtual ~CLoadDLL();

    // Each name is tried in the folder of the switch "D" (when given; a relative
    // folder counts from the base folder), then in the DLL folder, by absolute
    // path only: the system's search path never chooses a plug-in. A library
    // found is handed the supplier through "SetComponentSupplier" when it
    // exports it. False, after "DLL【 %s 】の読み込みに失敗しました", at the first
    // name found nowhere; the ones loaded so far stay until Unload.
    bool Load(const std::vector<std::string>& names, const std::string& switchFolder,
              const std::string& dllFolder, IComponentSupplier* supplier);
    // Frees the libraries last loaded first.
    void Unload();

    std::size_t GetLoadedCount() const;

private:
    std::vector<std::unique_ptr<platform::SharedLibrary>> libraries_;
};

}  // namespace mainsystem
