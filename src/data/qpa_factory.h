// The archive factory: one archive set per archive number, shared by every
// component that reads archives and by the game's program.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "data/qpa_file.h"

class IQPAFactory : public IInterface {
public:
    // Whether the name, its extension replaced by ".qpa", is a file under the base folder.
    virtual bool Exists(const char* name) = 0;
    // Merges the archive into the number's set, making the set when needed.
    virtual bool Load(std::int32_t number, const char* path) = 0;
    // The number's set, made empty when it has none; never null. Borrowed: it
    // stays valid while the factory lives, and a caller that keeps it longer
    // takes its own reference.
    virtual IQPAFile* Get(std::int32_t number) = 0;

protected:
    ~IQPAFactory() = default;
};

inline constexpr common::InterfaceId IID_IQPAFactory = {
    0xC7E47939, 0x262B, 0x432F, {0x81, 0x87, 0x88, 0x06, 0x56, 0x47, 0x0C, 0xDC}};

namespace qpafactory {

// Archive numbers of the engine's own archives.
inline constexpr std::int32_t kArchiveCG = 2;
inline constexpr std::int32_t kArchiveFlat = 3;
inline constexpr std::int32_t kArchivePact = 4;
inline constexpr std::int32_t kArchiveSound = 5;
inline constexpr std::int32_t kArchiveScenario = 7;
inline constexpr std::int32_t kArchive3D = 8;

class CQPAFactory : public common::SuicideRefCounter<IQPAFactory> {
public:
    bool Exists(const char* name) override;
    bool Load(std::int32_t number, const char* path) override;
    IQPAFile* Get(std::int32_t number) override;

private:
    CQPAFile* GetSet(std::int32_t number);

    // Sets are only ever added, so a pointer handed out stays valid; the lock
    // lets a worker ask for a set while the main thread makes another.
    std::mutex m_lock;
    std::unordered_map<std::int32_t, common::CInterfacePtr<CQPAFile>> m_sets;
};

// Component-list step: replaces the global factory by a new, empty one. Always true.
bool CreateFactory();
// Release step: drops the global's reference (sets held elsewhere live on).
void ReleaseFactory();
// Borrowed; null before CreateFactory.
IQPAFactory* GetFactory();

// The number's set after merging the archive named after the compiled program:
// the code name without its extension followed by name ("code.qcf" and "CG.qpa"
// give "codeCG.qpa"). A missing file still gives the number's set (perhaps
// empty); empty only when there is no factory or the archive fails to load.
common::CInterfacePtr<IQPAFile> OpenArchive(std::int32_t number, const std::string& codeName,
                                            const std::string& name);
// The same with the code name of the start-up settings; empty also when there is
// no main system or it has no start-up settings.
common::CInterfacePtr<IQPAFile> OpenArchive(std::int32_t number, const std::string& name);

}  // namespace qpafactory
