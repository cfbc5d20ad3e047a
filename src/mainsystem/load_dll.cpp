/*
 * Loads the plug-in libraries named in the settings and hands them the component supplier. Load
 * reports names that occur twice, frees what an earlier call loaded, then takes the names in order
 * and stops at the first that cannot be found. The loaded libraries are owned by the list until
 * Unload or the destructor frees them.
 */
#include "mainsystem/load_dll.h"

#include "base/file.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "mainsystem/component_supplier.h"
#include "platform/host_fs.h"
#include "platform/shared_library.h"

namespace mainsystem {

namespace {

constexpr auto& kDuplicate = "DLL【 %s 】は重複してロードされています"_sj;
constexpr auto& kLoadFailed = "DLL【 %s 】の読み込みに失敗しました"_sj;
constexpr char kSetSupplierExport[] = "SetComponentSupplier";

using SetComponentSupplierFunction = void (*)(IComponentSupplier*);

// Engine text of an absolute host path starts with a separator.
std::string MakeAbsolute(const std::string& folder)
{
    // A relative folder is put behind the base folder; an empty one gives the base folder itself.
    if (!folder.empty() && folder[0] == '\\') {
        return folder;
    }
    return common::AddSeparator(common::RemoveTrailingSeparator(filesystem::GetBaseFolder())) + folder;
}

bool LoadFrom(platform::SharedLibrary& library, const std::string& folder, const std::string& name)
{
    std::string hostPath;
    return platform::ToHostPath(common::AddSeparator(MakeAbsolute(folder)) + name, hostPath) &&
           library.Load(hostPath);
}

// Folder and extension do not count, so "a\Foo.dll" and "b\Foo.dll" share the key "Foo". The
// comparison is case-sensitive.
std::string DuplicateKey(const std::string& name)
{
    return common::RemoveExtension(common::GetFileName(name));
}

}  // namespace

CLoadDLL::CLoadDLL() = default;

CLoadDLL::~CLoadDLL()
{
    Unload();
}

std::size_t CLoadDLL::GetLoadedCount() const
{
    std::size_t count = 0;
    for (const auto& library : libraries_) {
        count += library && library->IsLoaded() ? 1 : 0;
    }
    return count;
}

bool CLoadDLL::Load(const std::vector<std::string>& names, const std::string& switchFolder,
                    const std::string& dllFolder, IComponentSupplier* supplier)
{
    // Duplicates are reported but do not stop the loading. Pairs are compared, so a name listed
    // three times brings three notices.
    for (std::size_t first = 0; first < names.size(); ++first) {
        for (std::size_t later = first + 1; later < names.size(); ++later) {
            if (DuplicateKey(names[first]) == DuplicateKey(names[later])) {
                usernotice::Error(common::Format(kDuplicate, platform::ShownHostPath(names[first])));
            }
        }
    }
    Unload();
    libraries_.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto library = std::make_unique<platform::SharedLibrary>();
        // The DLL folder is tried only when the switch folder is empty or its attempt failed.
        const bool loaded = (!switchFolder.empty() && LoadFrom(*library, switchFolder, names[i])) ||
                            LoadFrom(*library, dllFolder, names[i]);
        if (!loaded) {
            return usernotice::Error(common::Format(kLoadFailed, platform::ShownHostPath(names[i])));
        }
        auto setSupplier =
            reinterpret_cast<SetComponentSupplierFunction>(library->Symbol(kSetSupplierExport));
        // The library is stored before its export is called, so it is already owned by the list
        // while the plug-in's code runs. After a failure the remaining slots stay null, which
        // GetLoadedCount allows for.
        libraries_[i] = std::move(library);
        if (setSupplier != nullptr) {
            setSupplier(supplier);
        }
    }
    return true;
}

void CLoadDLL::Unload()
{
    // Clearing the vector alone would not promise this reverse order.
    for (auto library = libraries_.rbegin(); library != libraries_.rend(); ++library) {
        library->reset();
    }
    libraries_.clear();
}

}  // namespace mainsystem
