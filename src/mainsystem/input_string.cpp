#include "mainsystem/input_string.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/string_util.h"
#include "platform/codepage.h"
#include "platform/text_input.h"

namespace mainwindow {

namespace {

// Truncates toward zero, holding the result inside int: a scale the window
// could not measure never makes an undefined conversion.
int Truncate(float value)
{
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483520.0f) {
        return 2147483520;
    }
    if (value <= -2147483648.0f) {
        return -2147483647 - 1;
    }
    return static_cast<int>(value);
}

}  // namespace

void CInputString::AddText(const std::string& text)
{
    if (inputEnabled_) {
        text_ += text;
    }
}

void CInputString::AddCharacter(unsigned char character)
{
    if (character >= 0x80 || (character > 31 && character != 127)) {
        AddText(std::string(1, static_cast<char>(character)));
    }
}

void CInputString::SetViewPlacement(int x, int y, float scaleX, float scaleY)
{
    if (x == originX_ && y == originY_ && scaleX == scaleX_ && scaleY == scaleY_) {
        return;
    }
    originX_ = x;
    originY_ = y;
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    Reapply();
}

void CInputString::Reapply()
{
    if (fontSet_) {
        ApplyFont();
    }
    if (positionSet_) {
        ApplyPosition();
    }
}

std::string CInputString::CutAtCharacter(const std::string& text, std::size_t limit)
{
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t size = common::IsSJISLeadByte(text[end]) && end + 1 < text.size() ? 2 : 1;
        if (end + size > limit) {
            break;
        }
        end += size;
    }
    return text.substr(0, end);
}

void CInputString::SetFont(int size, const std::string& face, int weight)
{
    if (fontSet_ && size == fontSize_ && face == fontFace_ && weight == fontWeight_) {
        return;
    }
    fontSize_ = size;
    fontFace_ = face;
    fontWeight_ = weight;
    fontSet_ = true;
    ApplyFont();
}

void CInputString::ApplyFont()
{
    // The host's input method takes no font: the record is kept for whoever
    // draws the composition.
    font_.height = scaleX_ == 1.0f ? -fontSize_ : -Truncate(static_cast<float>(fontSize_) * scaleX_);
    font_.weight = fontWeight_;
    font_.face = CutAtCharacter(fontFace_, kFaceLimit);
    ShowArea();
}

void CInputString::SetPosition(int x, int y)
{
    if (positionSet_ && x == posX_ && y == posY_) {
        return;
    }
    posX_ = x;
    posY_ = y;
    positionSet_ = true;
    ApplyPosition();
}

void CInputString::ApplyPosition()
{
    // 64-bit sums: a far point stays far instead of wrapping round.
    pointX_ = static_cast<int>(std::clamp<std::int64_t>(
        std::int64_t{Truncate(static_cast<float>(posX_) * scaleX_)} + originX_, INT32_MIN, INT32_MAX));
    pointY_ = static_cast<int>(std::clamp<std::int64_t>(
        std::int64_t{Truncate(static_cast<float>(posY_) * scaleY_)} + originY_, INT32_MIN, INT32_MAX));
    pointApplied_ = true;
    ShowArea();
}

int CInputString::GetLineHeight() const
{
    if (!fontSet_ || font_.height == 0) {
        return kDefaultLineHeight;
    }
    return font_.height == INT32_MIN ? INT32_MAX : std::abs(font_.height);
}

void CInputString::ShowArea()
{
    // The input method's candidate window opens beside the composition's
    // line, not over it.
    if (pointApplied_) {
        platform::textinput::SetCompositionArea(pointX_, pointY_, 1, GetLineHeight());
    }
}

bool CInputString::GetCompositionPoint(int& x, int& y) const
{
    x = pointX_;
    y = pointY_;
    return pointApplied_;
}

void CInputString::BeginInput()
{
    inputEnabled_ = true;
    ClearText();
}

void CInputString::OpenIME()
{
    imeOpen_ = true;
    platform::textinput::Open();
}

void CInputString::CloseIME()
{
    // The composition under way is cancelled; typing goes on.
    imeOpen_ = false;
    SetComposing(false);
    platform::textinput::Close();
}

void CInputString::SetComposing(bool composing)
{
    composing_ = composing;
    if (!composing) {
        composition_ = {};
    }
}

void CInputString::TakeComposition()
{
    const platform::textinput::SComposition host = platform::textinput::GetComposition();
    if (host.utf8.empty()) {
        SetComposing(false);
        return;
    }
    composing_ = true;
    // Each character keeps its place: one the table cannot hold shows as one
    // '*', so the cursor and the segment still count right.
    platform::TypedUtf8ToSjis(host.utf8, composition_.text);
    composition_.cursor = host.cursor;
    composition_.segmentStart = host.segmentStart;
    composition_.segmentLength = host.segmentLength;
}

bool CInputString::UpdateCandidates()
{
    candidates_.clear();
    return !candidates_.empty();
}

}  // namespace mainwindow
