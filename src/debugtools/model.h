// The script debugger's view of the machine's pages: what each page is, the
// names, types and value texts of its slots, the call frames, and a recount of
// every page's references from the roots.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class IVM;
class IVMDebug;
class IVMDebugPage;
class IVMDebugQcfFile;
class IDebugFile;
class IDebugFileObjType;

namespace dpanalysis {

namespace pagekind {
inline constexpr int kNone = -1;
inline constexpr int kGlobal = 0;
inline constexpr int kFunction = 1;
inline constexpr int kString = 2;
inline constexpr int kArray = 3;
inline constexpr int kStruct = 4;
inline constexpr int kDelegate = 5;
}  // namespace pagekind

// The display name of a machine type; "???" for none.
std::string GetTypeDisplayName(const IDebugFileObjType* type);
// Whether a slot of the type holds a page number.
bool IsReferencingType(const IDebugFileObjType* type);
// The int32 slots a value of the type takes.
int GetTypeSlotWidth(const IDebugFileObjType* type);
// "A@0" shows as "A::A", "A@1" as "A::~A", "A@Draw" as "A::Draw".
std::string MakeFunctionDisplayName(const std::string& name);

class CModel {
public:
    struct SFrame {
        std::int32_t functionPage = -1;
        std::int32_t thisPage = -1;
        std::string functionName;
        std::string displayName;
    };

    struct SReference {
        std::int32_t kind = 0;
        std::int32_t page = 0;
        std::int32_t slot = 0;
        std::string description;
        std::string name;
    };

    explicit CModel(IDebugFile* debugFile) : m_debugFile(debugFile) {}
    virtual ~CModel() = default;

    // Takes the machine's debugger interfaces; false when one is missing.
    bool Connect(IVM* vm);
    // The same from interfaces already taken (tests with a page heap of their own).
    void Attach(IVMDebug* debug, IVMDebugPage* page, IVMDebugQcfFile* qcf);
    bool IsConnected() const { return m_page != nullptr && m_qcf != nullptr; }
    IDebugFile* GetDebugFile() const { return m_debugFile; }
    IVMDebugPage* GetPage() const { return m_page; }

    std::string GetFileName(int file) const;
    int FindFile(const std::string& name) const;

    std::string GetPageDescription(int page) const;
    int GetSlotCount(int page) const;
    const IDebugFileObjType* GetSlotType(int page, int slot) const;
    int GetSlotTypeCode(int page, int slot) const;
    std::string GetSlotTypeName(int page, int slot) const;
    std::string GetSlotName(int page, int slot) const;
    bool ReadSlot(int page, int slot, std::int32_t& value) const;
    bool WriteSlot(int page, int slot, std::int32_t value) const;
    bool GetValueText(int page, int slot, std::string& text) const;
    bool ShowsRefCount(int page, int slot) const;
    std::string GetStructPageName(int page) const;
    bool GetDelegateEntryText(int page, int entry, std::string& text) const;
    std::int32_t GetTotalDataSize() const;
    // The machine's counts against a recount from the roots; (counted, page) per mismatch.
    bool CheckReferences(std::string& text, std::vector<std::pair<int, int>>& mismatches) const;
    bool FindReferences(int page, std::vector<SReference>& references) const;

    void RebuildFrames();
    const std::vector<SFrame>& GetFrames() const { return m_frames; }

private:
    int GetPageKind(int page) const;
    int GetStructIndex(int page) const;
    bool CountPage(int page, std::vector<int>& counters) const;
    bool CountSlot(const IDebugFileObjType* type, std::int32_t value, std::vector<int>& counters) const;
    std::string GetValueTextOf(const IDebugFileObjType* type, std::int32_t value) const;

    IDebugFile* m_debugFile;
    IVMDebug* m_debug = nullptr;
    IVMDebugPage* m_page = nullptr;
    IVMDebugQcfFile* m_qcf = nullptr;
    std::vector<SFrame> m_frames;
};

}  // namespace dpanalysis
