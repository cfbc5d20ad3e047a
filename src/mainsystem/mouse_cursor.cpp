/*
 * Hides and shows the mouse cursor and keeps the three automatic switches in a small tagged file.
 * OnInput, OnNotify and SetHiddenByGame act at once and leave a flag behind; Update then weighs
 * those flags against the cursor's movement, the window and the clock. Show and Hide carry out the
 * decisions and share shown_, so the host hears only of changes. The flags of OnInput and OnNotify
 * are cleared in Update, which therefore has to keep being called. Save and Load pass the switches
 * through Serialise and CReader.
 */
#include "mainsystem/mouse_cursor.h"

#include <cstring>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"
#include "platform/mouse_cursor.h"
#include "vm/main_system_interfaces.h"
#include "vmlib/savedata/save_data.h"

namespace ozrel {

namespace {

constexpr auto& kSaveFailed = "セーブファイル【 %s 】\nの保存に失敗しました"_sj;
constexpr auto& kReadFailed = "セーブファイル【 %s 】\nの読み込みに失敗しました"_sj;

// Appends four bytes, lowest first, whatever the machine's own byte order: 2 becomes 02 00 00 00.
// CReader::Int reads the same order back.
void PutInt(std::vector<std::uint8_t>& bytes, std::int32_t value)
{
    const auto word = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
}

// Walks over bytes it does not own, so the vector must outlive the reader.
class CReader {
public:
    explicit CReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool Int(std::uint32_t& value)
    {
        // at_ grows by 4 only after this test has passed, so the unsigned subtraction cannot wrap.
        // A failed read leaves both value and at_ as they were.
        if (bytes_.size() - at_ < 4) {
            return false;
        }
        value = 0;
        for (int i = 3; i >= 0; --i) {
            value = value << 8 | bytes_[at_ + static_cast<std::size_t>(i)];
        }
        at_ += 4;
        return true;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

}  // namespace

CMouseCursor::CMouseCursor() : CMouseCursor(savedata::CreateSaveData()) {}

CMouseCursor::CMouseCursor(common::CInterfacePtr<ISaveData> saveData) : saveData_(std::move(saveData)) {}

std::uint32_t CMouseCursor::Now() const
{
    return clock_ != nullptr ? clock_->GetTime() : 0;
}

bool CMouseCursor::ReadPos(int& x, int& y)
{
    return host_ != nullptr && host_->GetCursorPos(x, y);
}

void CMouseCursor::Show()
{
    // shown_ starts true, so a first Show() does nothing, and repeated calls from Update reach the
    // host once.
    if (!shown_) {
        shown_ = true;
        if (host_ != nullptr) {
            host_->ShowCursor(true);
        } else {
            platform::ShowMouseCursor(true);
        }
    }
}

void CMouseCursor::Hide()
{
    if (shown_) {
        shown_ = false;
        if (host_ != nullptr) {
            host_->ShowCursor(false);
        } else {
            platform::ShowMouseCursor(false);
        }
    }
}

void CMouseCursor::Update()
{
    // Starting from the last point means that a read which fails without writing a point counts as
    // no movement.
    int x = lastX_;
    int y = lastY_;
    ReadPos(x, y);
    const bool moved = x != lastX_ || y != lastY_;
    lastX_ = x;
    lastY_ = y;
    // Outside the window the cursor is shown whatever the reasons to hide it. hiddenByGame stays
    // set, so the cursor is hidden again once it is back over the active window.
    if (host_ == nullptr || !host_->IsOverActiveWindow(x, y)) {
        Show();
        hiddenForRest = false;
        restStart_ = Now();
        return;
    }
    // Tested before hiddenByGame, so that an open menu can be used with the mouse even while the
    // game hides the cursor.
    if (menuOpen) {
        Show();
        RestartRest();
        return;
    }
    if (hiddenByGame) {
        Hide();
        return;
    }
    if (hideWhenResting) {
        if (moved) {
            if (hiddenForRest) {
                hiddenForRest = false;
                Show();
                // Unsigned subtraction stays right when the clock wraps: a start of 0xFFFFFF00 and
                // a time of 0xAB8 give 3000, the default delay.
                restStart_ = Now();
            }
        } else if (!hiddenForRest && Now() - restStart_ >= static_cast<std::uint32_t>(restDelay)) {
            hiddenForRest = true;
            Hide();
        }
    }
    // One move ends both the input and the notify hide, so both flags are cleared together here
    // and in the next block.
    if (hideOnInput && hiddenForInput && moved) {
        hiddenForInput = false;
        hiddenForNotify = false;
        Show();
        RestartRest();
    }
    if (hideOnNotify && hiddenForNotify && moved) {
        hiddenForInput = false;
        hiddenForNotify = false;
        Show();
        RestartRest();
    }
}

void CMouseCursor::OnInput()
{
    // lastInputHide_ is shared with OnNotify: after a hide at 5000, neither method hides again
    // before 6000, even if the mouse has shown the cursor meanwhile.
    if (!hideOnInput || hiddenForInput || Now() - lastInputHide_ < kInputHideDebounce) {
        return;
    }
    hiddenForInput = true;
    Hide();
    lastInputHide_ = Now();
}

void CMouseCursor::OnNotify()
{
    if (!hideOnNotify || hiddenForNotify || Now() - lastInputHide_ < kInputHideDebounce) {
        return;
    }
    hiddenForNotify = true;
    Hide();
    lastInputHide_ = Now();
}

void CMouseCursor::SetHiddenByGame(bool hide)
{
    if (hide == hiddenByGame) {
        return;
    }
    if (hide) {
        Hide();
        hiddenByGame = true;
        return;
    }
    if (!hiddenForInput && !hiddenForRest) {
        Show();
    }
    RestartRest();
    hiddenByGame = false;
}

void CMouseCursor::RestartRest()
{
    ReadPos(lastX_, lastY_);
    hiddenForRest = false;
    restStart_ = Now();
}

std::vector<std::uint8_t> CMouseCursor::Serialise(bool resting, bool input, bool notify)
{
    // The tag is copied by its size, with its closing zero byte. With four numbers after it the
    // file is 20 bytes long.
    std::vector<std::uint8_t> bytes(kTag, kTag + sizeof kTag);
    PutInt(bytes, kVersion);
    PutInt(bytes, resting ? 1 : 0);
    PutInt(bytes, input ? 1 : 0);
    PutInt(bytes, notify ? 1 : 0);
    return bytes;
}

bool CMouseCursor::Save()
{
    if (!saveData_ || !saveData_->Write(kFileName, Serialise(hideWhenResting, hideOnInput, hideOnNotify))) {
        return usernotice::Error(common::Format(kSaveFailed, kFileName));
    }
    return true;
}

bool CMouseCursor::Load()
{
    if (!saveData_ || !saveData_->Exists(kFileName)) {
        return true;
    }
    std::vector<std::uint8_t> bytes;
    if (!saveData_->Read(kFileName, bytes) || bytes.empty()) {
        return usernotice::Error(common::Format(kReadFailed, kFileName));
    }
    // The size is tested first, as memcmp would otherwise read past the end of a short file.
    if (bytes.size() < sizeof kTag || std::memcmp(bytes.data(), kTag, sizeof kTag) != 0) {
        return false;
    }
    const std::vector<std::uint8_t> rest(bytes.begin() + sizeof kTag, bytes.end());
    CReader reader(rest);
    std::uint32_t version = 0;
    std::uint32_t value = 0;
    // The unsigned comparison also refuses a negative version, which reads as a huge number.
    // Version 0 files hold one switch, version 1 two and version 2 three.
    if (!reader.Int(version) || version > static_cast<std::uint32_t>(kVersion) || !reader.Int(value)) {
        return false;
    }
    hideWhenResting = value != 0;
    // Files older than a switch leave it off.
    if (version < 1) {
        hideOnInput = false;
    } else if (!reader.Int(value)) {
        return false;
    } else {
        hideOnInput = value != 0;
    }
    if (version < 2) {
        hideOnNotify = false;
    } else if (!reader.Int(value)) {
        return false;
    } else {
        hideOnNotify = value != 0;
    }
    return true;
}

}  // namespace ozrel
