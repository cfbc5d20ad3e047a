// The page of one delegate: a list of functions, each optionally bound to an object.
#pragma once

#include <cstdint>
#include <functional>

#include "vm/page.h"
#include "vm/page_interfaces.h"

namespace ryn3vm {

class CDelegatePage : public CPage, public IVMDelegate {
public:
    explicit CDelegatePage(CPageTable* table) : CPage(5), m_table(table) {}

    int GetOwnNumber() const { return m_number; }
    void SetOwnNumber(int n) override { m_number = n; }
    int GetCallCursor() const { return m_cursor; }
    int GetCallEnd() const { return m_end; }

    int FindEntry(int objectPage, int function);
    bool AddEntry(int objectPage, int function, int capturedPage);
    bool Append(CDelegatePage& source);
    bool EraseEntriesOf(CDelegatePage& source);
    bool AddCopiesFor(int newObject, int oldObject);
    bool EraseObject(int objectPage);
    // Starts a call over the entries present now.
    void PrepareCall()
    {
        m_cursor = 0;
        // Unsigned: a size is never negative, and the division is then a multiply and a shift.
        m_end = static_cast<int>(static_cast<std::uint32_t>(m_data.GetSize()) / (4u * kEntryWords));
    }
    // PrepareCall, answering the first entry as PeekNextCall then would.
    const std::int32_t* StartCall()
    {
        PrepareCall();
        return m_end > 0 ? Entry(0) : nullptr;
    }
    bool NextCall(int& objectPage, int& function, int& capturedPage);
    // The entry NextCall would answer (object, function, captured page), or null when
    // the call is over; SkipNextCall then moves past it as NextCall does.
    const std::int32_t* PeekNextCall()
    {
        // The cursor below the end and its whole entry inside the data.
        if (m_cursor >= m_end || m_cursor < 0 ||
            (static_cast<std::int64_t>(m_cursor) + 1) * (4 * kEntryWords) > m_data.GetSize()) {
            return nullptr;
        }
        return Entry(m_cursor);
    }
    void SkipNextCall() { ++m_cursor; }
    // -1 when i is not an entry index.
    int GetCapturedPage(int i);
    bool SetEntry(int i, int objectPage, int function, int capturedPage);

    bool Finalize() override;
    bool Load(memory::CFastMemory& stream) override;
    bool Save(memory::CFastMemory& stream) override;
    void Reset() override;
    bool CheckLoaded(CPageTable& table) override;

    bool Clear() override;
    bool Set(int objectPage, int function) override;
    bool Add(int objectPage, int function) override;
    bool Erase(int objectPage, int function) override;
    int GetCount() override { return m_data.GetSize() / (4 * kEntryWords); }
    int GetObject(int i) override;
    int GetFunction(int i) override;
    bool Exists(int objectPage, int function) override { return FindEntry(objectPage, function) != -1; }
    void GetNames(IString* names) override;

private:
    static constexpr int kEntryWords = 3;
    std::int32_t* Entry(int i) { return GetSlots() + kEntryWords * i; }
    bool ClearEntries();
    bool EraseAt(int objectPage, int function);
    void Register(int objectPage);
    void Unregister(int objectPage);

    CPageTable* m_table;
    std::int32_t m_number = -1;
    std::int32_t m_cursor = 0;
    std::int32_t m_end = 0;
};

// Visits the delegate pages held by a value: a delegate itself, the delegate members
// of a struct (recursively through struct members) and the elements of arrays whose
// innermost element type is delegate.
bool WalkDelegates(int typeCode, int page, CPageTable& table,
                   const std::function<bool(CDelegatePage&)>& visit);

}  // namespace ryn3vm
