// The form group's arrangement: table lists of docked forms, each a row of
// columns of form numbers with four flags that pin it to the screen's edges.
#pragma once

#include <cstdint>
#include <vector>

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace common {
class CEXTreeReader;
}

namespace partsengine {

class CDumpText;
class CPartsRegistry;

// No arrangement of forms has more table lists or columns; definition data
// counting more holds none.
inline constexpr int32_t kMaxFormTableCount = 4096;

class CGUIFormGroupModel {
public:
    class CTableList {
    public:
        // Where a form stands in its list; all false for a form it does not hold.
        struct SPosition {
            bool formAbove = false;
            bool lastInColumn = false;
            bool columnLeft = false;
            bool lastColumn = false;
        };

        static CTableList MakeSideBySide(int32_t left, int32_t right);
        static CTableList MakeStacked(int32_t top, int32_t bottom);

        bool Contains(int32_t form) const;
        void InsertLeftOf(int32_t target, int32_t form);
        void InsertRightOf(int32_t target, int32_t form);
        void InsertAbove(int32_t target, int32_t form);
        void InsertBelow(int32_t target, int32_t form);
        // A column left empty goes; the list stays even without columns.
        void Remove(int32_t form);
        // Keeps the given numbers of parts that exist and are forms, in order.
        void Prune(const std::vector<int32_t>& numbers, const CPartsRegistry& registry);
        SPosition GetPosition(int32_t form) const;
        int32_t GetColumnHead(int32_t form) const;
        void SetSnapFlags(bool vertical, bool bottom, bool horizontal, bool right);
        void AddColumn() { columns.emplace_back(); }
        void AppendToColumn(int32_t index, int32_t form);

        bool Save(fileimage::CFileImageMaker& maker) const;
        // Negative counts are refused; columns and numbers are taken as far
        // as the data holds them, never sized from a count first.
        bool Load(fileimage::CFileImageAnalyser& analyser);
        void Dump(CDumpText& dump) const;
        void LoadEX(const common::CEXTreeReader& tree);

        std::vector<std::vector<int32_t>> columns;
        bool snapTop = false;
        bool snapBottom = false;
        bool snapLeft = false;
        bool snapRight = false;

    private:
        // The column holding the form, or -1.
        int32_t FindColumn(int32_t form) const;
    };

    virtual ~CGUIFormGroupModel() = default;

    bool Contains(int32_t form) const { return Find(form) != nullptr; }
    void RemoveForm(int32_t form);
    void DockLeftOf(int32_t target, int32_t form);
    void DockRightOf(int32_t target, int32_t form);
    void DockAbove(int32_t target, int32_t form);
    void DockBelow(int32_t target, int32_t form);
    void SyncVisibleForms(const std::vector<int32_t>& visible, const CPartsRegistry& registry);
    void SetSnapFlagsFor(int32_t form, bool top, bool bottom, bool left, bool right);
    bool GetSnapTop(int32_t form) const;
    bool GetSnapBottom(int32_t form) const;
    bool GetSnapLeft(int32_t form) const;
    bool GetSnapRight(int32_t form) const;
    int32_t GetTableHead(int32_t form) const;
    int32_t GetColumnHead(int32_t form) const;
    void GetSnapFlags(int32_t list, bool& top, bool& bottom, bool& left, bool& right) const;
    int32_t GetColumnCount(int32_t list) const;
    int32_t GetFormCount(int32_t list, int32_t column) const;
    int32_t GetFormNumber(int32_t list, int32_t column, int32_t position) const;
    void ClearTableLists() { tables.clear(); }

    // The list holding the form, or null.
    CTableList* Find(int32_t form);
    const CTableList* Find(int32_t form) const;

    bool Save(fileimage::CFileImageMaker& maker) const;
    // A negative count is refused; the lists read before a failure stay.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
    void Dump(CDumpText& dump) const;
    // A count outside 0 to kMaxFormTableCount reads as 0.
    // Definition text holds the table lists alone.
    void LoadEX(const common::CEXTreeReader& tree);

    std::vector<CTableList> tables;

private:
    const CTableList* At(int32_t list) const;
};

}  // namespace partsengine
