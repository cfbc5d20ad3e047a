// The game's main definitions: one reader list that every component reads, and
// the numbered readers that the game's program reads by number.
#pragma once

#include <cstdint>
#include <string>

#include "base/ex_reader.h"
#include "base/interface_ptr.h"
#include "data/ex_reader_list.h"

class IVMArray;
class IMainSystem;

namespace MainEXFile {

// Reader number of the main reader list, and the one the 3-D engine registers.
inline constexpr std::int32_t kMainReaderNumber = 0;
inline constexpr std::int32_t k3DReaderNumber = 1;
inline constexpr std::int32_t kFirstAllocatedNumber = 2;

// What loading needs from the main system.
struct SLoadSettings {
    std::string baseFolder;
    // The compiled program's file name ("code.qcf" gives "codeEX.ex").
    std::string codeName = "code.qcf";
    // Development mode adds the text folders of the two development folders.
    bool developmentMode = false;
};

// Releases whatever a previous run left and starts empty.
bool Create();
void Release();
// False when a reader could not be made or added.
bool Load(const SLoadSettings& settings);
// The same with the compiled program's name from the start-up settings and the
// development mode from the debug-information file; false without the settings.
bool Load(IMainSystem* mainSystem);

common::CInterfacePtr<IEXReaderList> GetReaderList();
// Reads the main reader list's sources again (library function 0); true.
bool Reload();
// How many reloads have run in this process: components holding definitions
// of their own (the 3-D engine) compare it to follow a reload.
std::uint32_t GetReloadCount();
common::CInterfacePtr<IEXReader> GetReader(std::int32_t number);
// Replaces the number's reader; an empty pointer only removes it.
void AddReader(std::int32_t number, const common::CInterfacePtr<IEXReader>& reader);
// The number stays taken.
void RemoveReader(std::int32_t number);
// The smallest number from 2 up that was never handed out or restored; -1 when
// none is left. Numbers are never handed out twice.
std::int32_t AllocateReaderNumber();
std::string GetString(const char* name, const char* defaultValue, std::int32_t number);

// -1 when the file cannot be read or holds no definitions we can load.
std::int32_t LoadFile(const std::string& name);
// The name's ".ex" file in front of the main list; the same name again replaces it.
bool AddBinaryFile(const std::string& name);
bool AddTextFile(const std::string& name);
bool SaveState(IVMArray* array);
// Entries restored before a failure stay.
bool RestoreState(IVMArray* array);

}  // namespace MainEXFile
