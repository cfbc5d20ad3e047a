/*
 * Keeps the global factory and, inside it, one archive set per number, made on first use.
 * OpenArchive builds a path from the code name, merges that file when it exists, and returns a
 * counted reference to the set. CreateFactory has to run first.
 */
#include "data/qpa_factory.h"

#include "base/debug_output.h"
#include "base/file.h"
#include "base/main_system_services.h"
#include "base/path_text.h"

namespace qpafactory {

namespace {
common::CInterfacePtr<CQPAFactory> g_factory;
}  // namespace

bool CQPAFactory::Exists(const char* name)
{
    return filesystem::GameFileExists(common::RemoveExtension(name != nullptr ? name : "") + ".qpa");
}

CQPAFile* CQPAFactory::GetSet(std::int32_t number)
{
    // Covers only finding or making the set. Load merges after this lock is released, so a slow
    // archive does not hold up requests for other sets.
    std::lock_guard lock(m_lock);
    auto& set = m_sets[number];
    if (!set) {
        set.Reset(new CQPAFile());
    }
    return set.Get();
}

bool CQPAFactory::Load(std::int32_t number, const char* path)
{
    return GetSet(number)->Load(path != nullptr ? path : "");
}

IQPAFile* CQPAFactory::Get(std::int32_t number)
{
    return GetSet(number);
}

bool CreateFactory()
{
    g_factory.Reset(new CQPAFactory());
    return true;
}

void ReleaseFactory()
{
    g_factory.Reset();
}

IQPAFactory* GetFactory()
{
    return g_factory.Get();
}

common::CInterfacePtr<IQPAFile> OpenArchive(std::int32_t number, const std::string& codeName,
                                            const std::string& name)
{
    // Once taken, this reference keeps the factory and its sets alive through the merge, even if
    // the global is released.
    common::CInterfacePtr<CQPAFactory> factory = g_factory;
    if (!factory) {
        return {};
    }
    const std::string path = common::RemoveExtension(codeName) + name;
    if (filesystem::GameFileExists(path) && !factory->Load(number, path.c_str())) {
        return {};
    }
    return common::CInterfacePtr<IQPAFile>::Share(factory->Get(number));
}

common::CInterfacePtr<IQPAFile> OpenArchive(std::int32_t number, const std::string& name)
{
    auto* settings = static_cast<IRyn0Ini2*>(common::QueryProvidedInterface(IID_IRyn0Ini2));
    if (settings == nullptr || !g_factory) {
        return {};
    }
    const char* codeName = settings->GetCodeName();
    return OpenArchive(number, codeName != nullptr ? codeName : "", name);
}

}  // namespace qpafactory
