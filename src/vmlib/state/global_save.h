// Global save data: the values of one group of the program's globals, saved by
// content into a packed file of the save folder and assigned back by name and type.
// A file may carry one save log that the game adds afterwards.
#pragma once

#include <string>

namespace ryn3vm {

class CPackedFile;
class CPageTable;

inline constexpr int kGlobalSaveMagic = 1000;
inline constexpr int kGlobalSaveVersion = 8;
// The stored value of an empty string, which has no string-table entry.
inline constexpr int kEmptyStringValue = 2147483647;

// The machine's heap and the program it was made for; the file access of the machine.
class CGlobalSaver {
public:
    CGlobalSaver(CPageTable& table, CPackedFile& packed) : table_(table), packed_(packed) {}
    // The count is the number of globals saved, 0 on failure.
    bool SaveGroup(const std::string& key, const std::string& fileName, const std::string& group, int& count);

private:
    CPageTable& table_;
    CPackedFile& packed_;
};

class CGlobalLoader {
public:
    CGlobalLoader(CPageTable& table, CPackedFile& packed) : table_(table), packed_(packed) {}
    // The count is the number of globals assigned. A file saved for another group
    // assigns nothing and fails.
    bool LoadGroup(const std::string& key, const std::string& fileName, const std::string& group, int& count);

private:
    CPageTable& table_;
    CPackedFile& packed_;
};

bool WriteSaveLog(CPackedFile& packed, const std::string& key, const std::string& fileName,
                  const std::string& text);
// The text is empty for a file without a log.
bool ReadSaveLog(CPackedFile& packed, const std::string& key, const std::string& fileName, std::string& text);

}  // namespace ryn3vm
