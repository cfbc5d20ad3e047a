// The page of one Shift_JIS string.
#pragma once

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
    // Sets the text to exactly `length` bytes and a NUL.
    bool TrySetText(const char* text, int length);

    // Character codes: lead byte * 256 + trail byte, or the byte itself.
    int GetChar(int index);
    bool SetChar(int code, int index);
    static void SwapText(CStringPage& first, CStringPage& second);

    bool Finalize() override;
    bool Load(memory::CFastMemory& stream) override;
    bool Save(memory::CFastMemory& stream) override;
    int GetByteSize() override;
    bool CheckLoaded(CPageTable& table) override;
};

}  // namespace ryn3vm
