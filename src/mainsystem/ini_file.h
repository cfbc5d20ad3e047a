// The start-up settings of "VeyraStart.ini", answered to every component through
// IRyn0Ini and IRyn0Ini2.
#pragma once

#include <string>
#include <vector>

#include "vm/main_system_interfaces.h"

namespace startup {

class CIniTokenizer;

class CIniFile : public IRyn0Ini2 {
public:
    static constexpr char kStartIniName[] = "VeyraStart.ini";
    // Files being read at once, the first one included: a deeper chain of
    // includes fails like an include of a file that is already being read.
    static constexpr std::size_t kMaxIncludeDepth = 32;

    // Reads the file of that name in the base folder into this object; included
    // files set fields of the same object. False after the failure's message;
    // values stored before the failure stay.
    bool Load(const std::string& name);
    // The same over text already read; the name is the one the messages show.
    bool LoadText(const std::string& name, std::vector<char> text);

    int GetIniFileVersion() override { return iniFileVersion; }
    const char* GetGameName() override { return gameName.c_str(); }
    const char* GetRegName() override { return regName.c_str(); }
    const char* GetCodeName() override { return codeName.c_str(); }
    const char* GetDLLFolder() override { return dllFolder.c_str(); }
    const char* GetLoadDLL(int index) override;
    const char* GetSaveFolder() override { return saveFolder.c_str(); }
    bool UseJoypad() override { return useJoypad; }
    // The view sizes are fixed whatever the file says.
    int GetViewWidth() override { return 1280; }
    int GetViewHeight() override { return 720; }
    int GetSubViewWidth() override { return 1280; }
    int GetSubViewHeight() override { return 720; }

    const std::string& GetBootName() const { return bootName; }
    const std::vector<std::string>& GetLoadDLLList() const { return loadDll; }

    int iniFileVersion = 1;
    int viewWidth = 1280;
    int viewHeight = 720;
    int subViewWidth = 0;
    int subViewHeight = 0;
    std::string gameName;
    std::string regName;
    std::string codeName = "code.qcf";
    std::string bootName = "Ryn0Mutex";
    std::string dllFolder = "DLL";
    std::vector<std::string> loadDll;
    std::string saveFolder = "SaveData";
    bool useJoypad = false;

private:
    bool Parse(const std::string& name, CIniTokenizer& tokenizer);
    bool ReadKey(const std::string& name, const std::string& key, CIniTokenizer& tokenizer, bool& known);
    bool ReadLoadDLLList(const std::string& name, CIniTokenizer& tokenizer);
    bool ReadInclude(const std::string& item, bool optional);

    // Names of the files being read, outermost first.
    std::vector<std::string> reading_;
};

}  // namespace startup
