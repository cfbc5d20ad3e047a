/*
 * Keeps a script string as a NUL-terminated Shift-JIS byte block together with a stored length.
 * Appending and replacing characters grow the block when needed and update the length along with
 * the bytes, so later calls can rely on both. GetChar and SetChar count characters, not bytes, and
 * must walk from the start, because a character takes one or two bytes. A page may also have no
 * block at all, which the methods treat as having no text.
 */
#include "vm/string_page.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"

namespace ryn3vm {

namespace {

}  // namespace

// A page without a block has no bytes to point at, so a literal is returned and callers get a
// non-null pointer either way.
const char* CStringPage::GetText()
{
    return m_data.GetSize() == 0 ? "" : reinterpret_cast<const char*>(m_data.GetData());
}

bool CStringPage::TrySetText(const char* text)
{
    // strlen cannot take null, so null is passed on with length 0.
    return TrySetText(text, text != nullptr ? static_cast<int>(std::strlen(text)) : 0);
}

// The text need not be terminated, as the length is given and the NUL is written here. Returns
// false, with the old text untouched, if the total exceeds the int32 range or the block cannot
// grow.
bool CStringPage::Append(const char* text, std::size_t length)
{
    if (length == 0) {
        return true;
    }
    const std::size_t old = static_cast<std::size_t>(GetLength());
    // Includes the terminator: 2 bytes plus 3 need a block of 6, with the NUL at offset 5.
    const std::size_t total = old + length + 1;
    if (total > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    if (static_cast<std::size_t>(m_data.GetSize()) < total &&
        !m_data.Resize(static_cast<std::int32_t>(total))) {
        return false;
    }
    std::memmove(m_data.GetData() + old, text, length);
    m_data.GetData()[old + length] = 0;
    m_length = static_cast<int>(old + length);
    return true;
}

// Counts up to the first NUL and stores the result, replacing a length that Append may have set
// past an embedded NUL.
int CStringPage::MeasureLength()
{
    m_length = m_data.GetSize() == 0
                   ? 0
                   : static_cast<int>(std::strlen(reinterpret_cast<const char*>(m_data.GetData())));
    return m_length;
}

// For callers that cannot handle a failure: it is reported to the user instead of returned.
void CStringPage::Set(const char* text)
{
    if (!TrySetText(text)) {
        usernotice::Error("CStringPage::Set()\nallocMemoryエラー"_sj);
    }
}

// Returns a two-byte character as lead * 256 + trail, so bytes 0x82 0xA0 give 0x82A0. A negative
// index reads the first character, and one past the end gives 0.
int CStringPage::GetChar(int index)
{
    if (m_data.GetSize() == 0) {
        return 0;
    }
    const auto* text = m_data.GetData();
    const auto steps = static_cast<unsigned>(index < 0 ? 0 : index);
    std::size_t at = 0;
    for (unsigned i = 0; i < steps && text[at] != 0; ++i) {
        // A lead byte directly before the NUL counts as one byte; stepping 2 would jump over the
        // terminator.
        at += common::IsSJISLeadByte(text[at]) && text[at + 1] != 0 ? 2 : 1;
    }
    if (text[at] == 0) {
        return 0;
    }
    if (common::IsSJISLeadByte(text[at]) && text[at + 1] != 0) {
        return text[at] * 256 + text[at + 1];
    }
    return text[at];
}

// Replaces one character and shifts the rest when its width changes. An index past the end changes
// nothing and still returns true; false means the block could not grow.
bool CStringPage::SetChar(int code, int index)
{
    if (m_data.GetSize() == 0) {
        return true;
    }
    code &= 0xFFFF;
    // A negative index, taken as unsigned, walks to the end.
    const auto steps = static_cast<unsigned>(index);
    std::size_t at = 0;
    for (unsigned i = 0; i < steps; ++i) {
        const auto* text = m_data.GetData();
        if (text[at] == 0) {
            return true;
        }
        at += common::IsSJISLeadByte(text[at]) && text[at + 1] != 0 ? 2 : 1;
    }
    auto* text = m_data.GetData();
    if (text[at] == 0) {
        return true;
    }
    const auto length = static_cast<std::size_t>(GetLength());
    const bool twoByteHere = common::IsSJISLeadByte(text[at]) && text[at + 1] != 0;
    const bool twoByteCode = code >= 256;
    if (twoByteHere) {
        if (twoByteCode) {
            text[at] = static_cast<std::uint8_t>(code >> 8);
            text[at + 1] = static_cast<std::uint8_t>(code);
        } else {
            text[at] = static_cast<std::uint8_t>(code);
            // Closes the gap of one byte, moving the terminator too: with length 4 and at 1, the 2
            // bytes from offset 3 move to offset 2.
            std::memmove(text + at + 1, text + at + 2, length + 1 - (at + 2));
            m_length = static_cast<int>(length - 1);
        }
        return true;
    }
    if (!twoByteCode) {
        text[at] = static_cast<std::uint8_t>(code);
        return true;
    }
    // One byte more than the old text plus its terminator: length 3 needs 5.
    if (m_data.GetSize() < static_cast<std::int32_t>(length + 2) &&
        !m_data.Resize(static_cast<std::int32_t>(length + 2))) {
        return false;
    }
    // Resize may have moved the block, so the pointer is fetched again before the tail is shifted.
    text = m_data.GetData();
    std::memmove(text + at + 1, text + at, length + 1 - at);
    text[at] = static_cast<std::uint8_t>(code >> 8);
    text[at + 1] = static_cast<std::uint8_t>(code);
    m_length = static_cast<int>(length + 1);
    return true;
}

void CStringPage::SwapText(CStringPage& first, CStringPage& second)
{
    // The length describes the block, so the two must change places together.
    std::swap(first.m_data, second.m_data);
    std::swap(first.m_length, second.m_length);
}

bool CStringPage::Finalize()
{
    m_data.Resize(0);
    m_length = 0;
    return true;
}

bool CStringPage::Load(memory::CFastMemory& stream)
{
    // The stored length belongs to the block being replaced, so it is dropped before loading.
    m_length = -1;
    return LoadRefCount(stream) && LoadBlock(stream);
}

bool CStringPage::Save(memory::CFastMemory& stream)
{
    return SaveHeader(stream) && SaveBlock(stream);
}

int CStringPage::GetByteSize()
{
    // Counts the terminator, so a 3-byte text gives 4.
    return GetLength() + 1;
}

bool CStringPage::CheckLoaded(CPageTable&)
{
    // The text must end inside its block, or every reader would run past it.
    return m_data.GetSize() == 0 ||
           std::memchr(m_data.GetData(), 0, static_cast<size_t>(m_data.GetSize())) != nullptr;
}

}  // namespace ryn3vm
