// The page of one Shift_JIS string.
#pragma once

#include <cstddef>
#include <cstring>

#include "base/string_util.h"
#include "vm/page.h"

namespace ryn3vm {

class CStringPage : public CPage, public IString {
public:
    CStringPage() : CPage(2) {}

    const char* GetText() override;
    // Shows the system's message when the block cannot grow; the old text stays.
    void SetText(const char* text) override { Set(text); }
    void Set(const char* text);
    // The same without a message.
    bool TrySetText(const char* text);
    // Sets the text to exactly `length` bytes and a NUL. Inline: every new string page
    // is filled by it.
    bool TrySetText(const char* text, int length)
    {
        if (length < 0 || (text == nullptr && length > 0)) {
            return false;
        }
        if (m_data.GetSize() < length + 1 && !m_data.Resize(length + 1)) {
            return false;
        }
        if (length > 0) {
            std::memmove(m_data.GetData(), text, static_cast<std::size_t>(length));
        }
        m_data.GetData()[length] = 0;
        m_length = length;
        return true;
    }
    // Leaves the page as releasing it at its last reference and making a string page
    // of `text` right after would: the same object under the same number, holding
    // `text`. False, the page unchanged, when its block cannot grow.
    bool Refill(const char* text, int length)
    {
        if (!TrySetText(text, length)) {
            return false;
        }
        m_memory.reset();
        return true;
    }
    // Appends `length` bytes, growing the block geometrically so that a text built piece
    // by piece copies each piece once; false, the text unchanged, when it cannot grow.
    bool Append(const char* text, std::size_t length);

    // The text's length in bytes. Kept beside the block, so that a long text is not
    // measured on every append; measured afresh while the block is lent out as
    // IMemory, whose holder may write anything into it.
    int GetLength()
    {
        if (m_length >= 0 && !m_memory) {
            return m_length;
        }
        return MeasureLength();
    }

    // Character codes: lead byte * 256 + trail byte, or the byte itself.
    int GetChar(int index);
    bool SetChar(int code, int index);
    static void SwapText(CStringPage& first, CStringPage& second);

    bool Finalize() override;
    // Inline, for the page table's release of a string at its last reference.
    void Reset() override
    {
        CPage::Reset();
        m_length = 0;
    }
    bool Load(memory::CFastMemory& stream) override;
    bool Save(memory::CFastMemory& stream) override;
    int GetByteSize() override;
    bool CheckLoaded(CPageTable& table) override;

private:
    int MeasureLength();

    // -1 while unknown (after a load).
    int m_length = 0;
};

}  // namespace ryn3vm
