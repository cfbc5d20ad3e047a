/*
 * Keeps the log viewer's scroll state and paints the visible part of an attached list of lines
 * into a pixel buffer. Creation restores the saved window place, sizes the buffer, sets the two
 * bars and opens a host window where a display allows one. After that, keys, wheel, bar requests
 * and new lines change a bar's position and end in Paint, which renders from the bars and then has
 * the host present the result. Bar ranges must be brought up to date before a position is set,
 * because positions are clamped to them. Closing writes the place back to the position file.
 */
#include "debugtools/log_viewer_window.h"

#include <algorithm>
#include <memory>

#include "base/file.h"
#include "base/file_image.h"
#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "debugtools/log_viewer_host.h"
#include "platform/codepage.h"
#include "platform/file_dialog.h"
#include "platform/font_face.h"
#include "platform/host_fs.h"
#include "platform/local_clock.h"
#include "platform/message_box.h"
#include "platform/window_messages.h"

namespace wendle {

namespace {

// First field of the position file; LoadPosition turns down a file whose tag differs.
constexpr char kPositionTag[] = "CFL";
// Wheel movement counts 120 to the notch, the unit Windows uses, and a notch scrolls three lines.
constexpr std::int32_t kWheelNotch = 120;
constexpr std::int32_t kWheelLines = 3;
// Windows larger than this are no window a screen shows; a damaged file gives the default.
constexpr std::int32_t kMaxSide = 16384;

// The setting folder as the dialog opens it: a host path from the root (a
// relative one is taken from the current folder); empty for none.
std::string HostFolderOf(const std::string& folder)
{
    // Gives an empty string on any failed conversion, which SaveAs takes as "propose the bare file
    // name".
    std::string host;
    if (folder.empty() || !platform::ToHostPath(common::RemoveTrailingSeparator(folder), host) ||
        host.empty()) {
        return {};
    }
    // A relative folder is joined to the current one, which must itself convert to an absolute
    // path or the whole lookup gives nothing.
    if (host[0] != '/') {
        std::string current;
        std::string hostCurrent;
        if (!platform::GetHostCurrentFolder(current) || !platform::ToHostPath(current, hostCurrent) ||
            hostCurrent.empty() || hostCurrent[0] != '/') {
            return {};
        }
        // Trailing slashes go first and a bare root counts as empty, so the join puts in exactly
        // one: "/home/" with "save" gives "/home/save", and "/" with "save" gives "/save".
        while (hostCurrent.size() > 1 && hostCurrent.back() == '/') {
            hostCurrent.pop_back();
        }
        host = (hostCurrent == "/" ? "" : hostCurrent) + "/" + host;
    }
    return host;
}

// The host path as the engine's text: where a person finds the file, in the
// names their desktop shows (a character Shift_JIS lacks shows as '*').
std::string ShownHostPath(const std::string& hostPath)
{
    std::string shown;
    platform::Utf8ToSjis(hostPath, shown);
    return shown;
}

// Draws with the engine's stand-in for the Windows face, black ink into the cell.
CLogViewerWindow::GlyphDrawer MakeFontDrawer()
{
    // Shared ownership, because a std::function must be copyable; the face lives as long as some
    // copy of the drawer does.
    std::shared_ptr<platform::CFontFace> face = platform::CFontFace::Create(kFontFace, kFontSize);
    if (!face) {
        // An empty function tests false, which is how Create learns that there is no font.
        return {};
    }
    return [face](SPixelSurface& surface, std::int32_t x, std::int32_t y, const std::string& character) {
        std::uint8_t ink[kFullCell * kLineHeight] = {};
        face->Draw(character, ink, kFullCell, kFullCell, kLineHeight);
        for (std::int32_t row = 0; row < kLineHeight; ++row) {
            for (std::int32_t column = 0; column < kFullCell; ++column) {
                const std::int32_t px = x + column;
                const std::int32_t py = y + row;
                // Any nonzero ink becomes opaque black, without blending. The bounds are tested
                // per pixel because a cell may hang over any edge of the surface.
                if (ink[row * kFullCell + column] != 0 && px >= 0 && py >= 0 && px < surface.width &&
                    py < surface.height) {
                    surface.pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(surface.width) +
                                   static_cast<std::size_t>(px)] = 0xFF000000u;
                }
            }
        }
    };
}

}  // namespace

// The range and page are set before the position, since SetPosition clamps against them. A total
// of 100 gives the range 0 to 99; a total of 0 gives 0 to 0.
void CScrollBar::Update()
{
    minimum = 0;
    maximum = std::max(total - 1, 0);
    barPage = page;
    SetPosition(position);
}

void CScrollBar::SetPosition(std::int32_t requested)
{
    const std::int32_t last = std::max(minimum, maximum - std::max(barPage - 1, 0));
    position = std::clamp(requested, minimum, last);
}

// Caps the request at maximum - 1 and leaves the last-full-page limit to SetPosition. With an
// empty range the cap gives -1, which SetPosition lifts back to the minimum.
void CScrollBar::MoveTo(std::int32_t requested)
{
    std::int32_t next = std::max(requested, minimum);
    if (next >= maximum) {
        next = maximum - 1;
    }
    SetPosition(next);
}

CLogViewerWindow::CLogViewerWindow() = default;

// An open window that is simply destroyed still saves its place.
CLogViewerWindow::~CLogViewerWindow()
{
    Destroy();
}

// Both pointers are borrowed and may be null. Create reads the totals and the auto-scroll flag
// from them, so attach first; lines attached later are picked up by Refresh.
void CLogViewerWindow::Attach(CLogList* lines, CWendleSetting* setting)
{
    lines_ = lines;
    setting_ = setting;
}

bool CLogViewerWindow::Create(const std::string& title, const std::string& settingFolder)
{
    // A second call changes neither the title nor the folder.
    if (open_) {
        return true;
    }
    // Without its font the window is not made.
    if (!drawer_) {
        drawer_ = MakeFontDrawer();
        if (!drawer_) {
            return false;
        }
    }
    // The folder must be stored before LoadPosition, which builds the file's path from it.
    title_ = title;
    settingFolder_ = settingFolder;
    SWindowPlace place;
    if (!LoadPosition(place)) {
        place = SWindowPlace();
    }
    place_ = place;
    // Set before the first Paint, which does nothing while the window is closed.
    open_ = true;
    horizontal_ = CScrollBar();
    vertical_ = CScrollBar();
    horizontal_.total = lines_ != nullptr ? lines_->GetLongestLength() : 0;
    vertical_.total = lines_ != nullptr ? lines_->GetLineCount() : 0;
    autoScrollChecked_ = setting_ != nullptr && setting_->autoScroll;
    horizontal_.Update();
    vertical_.Update();
    // Gives the bars their pages. The default 640 x 480 leaves 624 x 444 for text: 78 half-width
    // columns and 27 whole lines.
    OnSize(place_.width - kScrollBarSize, place_.height - kMenuBarHeight - kScrollBarSize);
    if (setting_ != nullptr && setting_->autoScroll) {
        ScrollToBottom();
    }
    Paint();
    // Comes after the first Paint, so the host finds a finished picture. It stays null without a
    // display, and painting then stops at the surface.
    host_ = CLogViewerHost::Open(*this);
    return true;
}

// Drops the host and the pixels but keeps the title, folder and font drawer, so the window can be
// created again.
void CLogViewerWindow::Destroy()
{
    if (!open_) {
        return;
    }
    SavePosition();
    host_.reset();
    surface_ = SPixelSurface();
    open_ = false;
}

void CLogViewerWindow::Refresh()
{
    if (!open_ || lines_ == nullptr) {
        return;
    }
    vertical_.total = lines_->GetLineCount();
    horizontal_.total = lines_->GetLongestLength();
    // The ranges come first: scrolling on the old range would stop one line short of the newest.
    horizontal_.Update();
    vertical_.Update();
    if (setting_ != nullptr && setting_->autoScroll) {
        ScrollToBottom();
    }
    Paint();
}

// Asks for the maximum and lets SetPosition stop at the last full page. It does not paint, so the
// caller must.
void CLogViewerWindow::ScrollToBottom()
{
    if (vertical_.maximum >= 1) {
        vertical_.SetPosition(vertical_.maximum);
    }
}

// Takes the text area's size, not the window's. The pixels are wiped to white and the pages count
// whole cells only; painting is left to the caller.
void CLogViewerWindow::OnSize(std::int32_t width, std::int32_t height)
{
    width = std::clamp(width, 0, kMaxSide);
    height = std::clamp(height, 0, kMaxSide);
    surface_.width = width;
    surface_.height = height;
    surface_.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kWhite);
    horizontal_.page = width / kHalfCell;
    vertical_.page = height / kLineHeight;
    horizontal_.Update();
    vertical_.Update();
}

// The place kept here is what Destroy writes to the file. A window smaller than its bars gives a
// negative text size, which OnSize raises to 0.
void CLogViewerWindow::MoveWindow(const SWindowPlace& place)
{
    if (!open_) {
        return;
    }
    place_ = place;
    OnSize(place.width - kScrollBarSize, place.height - kMenuBarHeight - kScrollBarSize);
    Paint();
}

void CLogViewerWindow::OnKey(std::uint32_t virtualKey)
{
    switch (virtualKey) {
        case platform::VK_PRIOR:
            vertical_.MoveTo(vertical_.position - vertical_.page);
            break;
        case platform::VK_NEXT:
            vertical_.MoveTo(vertical_.position + vertical_.page);
            break;
        case platform::VK_UP:
            vertical_.MoveTo(vertical_.position - 1);
            break;
        case platform::VK_DOWN:
            vertical_.MoveTo(vertical_.position + 1);
            break;
        case platform::VK_LEFT:
            horizontal_.MoveTo(horizontal_.position - 1);
            break;
        case platform::VK_RIGHT:
            horizontal_.MoveTo(horizontal_.position + 1);
            break;
        // Other keys leave without a repaint.
        default:
            return;
    }
    Paint();
}

// Only kThumbTrack reads `track`. Requests without a case, such as kThumbPosition and kEndScroll,
// move nothing but still repaint.
void CLogViewerWindow::OnScroll(bool vertical, int request, std::int32_t track)
{
    CScrollBar& bar = vertical ? vertical_ : horizontal_;
    switch (request) {
        case kLineUp:
            bar.MoveTo(bar.position - 1);
            break;
        case kLineDown:
            bar.MoveTo(bar.position + 1);
            break;
        case kPageUp:
            bar.MoveTo(bar.position - bar.page);
            break;
        case kPageDown:
            bar.MoveTo(bar.position + bar.page);
            break;
        case kThumbTrack:
            bar.MoveTo(track);
            break;
        case kTop:
            bar.MoveTo(bar.minimum);
            break;
        case kBottom:
            bar.MoveTo(bar.maximum);
            break;
        default:
            break;
    }
    Paint();
}

// Turning forward (positive) scrolls up: 240 / 120 * -3 moves 6 lines back. The division comes
// first and its remainder is dropped, not carried into the next event.
void CLogViewerWindow::OnWheel(std::int32_t delta)
{
    // Less than a notch turns nothing.
    vertical_.MoveTo(vertical_.position + delta / kWheelNotch * -kWheelLines);
    Paint();
}

void CLogViewerWindow::OnCommand(int command)
{
    switch (command) {
        case kCommandSaveAs:
            SaveAs();
            break;
        case kCommandClose:
            Destroy();
            break;
        case kCommandAutoScroll:
            // The check mark is kept apart from the setting, so it works with none attached.
            // Switching it on does not scroll; the next Refresh does.
            autoScrollChecked_ = !autoScrollChecked_;
            if (setting_ != nullptr) {
                setting_->autoScroll = autoScrollChecked_;
            }
            break;
        default:
            break;
    }
}

void CLogViewerWindow::SaveAs()
{
    if (!open_ || lines_ == nullptr) {
        return;
    }
    platform::HostLocalTime now;
    platform::GetLocalTimeNow(now);
    const std::string name = common::Format("Log%04d年%02d月%02d日%02d時%02d分.txt"_sj, now.year, now.month,
                                            now.day, now.hour, now.minute);
    // Both dialogs belong to the shown window, or to none (0) when there is no host.
    const std::uint64_t owner = host_ ? host_->Tool().Handle() : 0;
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Save;
    request.owner = owner;
    request.filters = {{"ﾃｷｽﾄﾌｧｲﾙ (*.txt)"_sj, "*.txt"}, {"すべてのﾌｧｲﾙ (*.*)"_sj, "*.*"}};
    // The dialog takes host names: the proposed name is the host text of the engine's.
    std::string hostName;
    platform::SjisToUtf8(name, hostName);
    const std::string hostFolder = HostFolderOf(settingFolder_);
    request.initialPath = hostFolder.empty() ? hostName : hostFolder + "/" + hostName;
    std::string chosen;
    // Leaves without a message, as nothing was written.
    if (!platform::ShowFileDialog(request, chosen)) {
        return;
    }
    // A name the engine's text cannot hold cannot be opened through it.
    std::string path;
    // SaveText is skipped when the path does not convert; either failure leads to the same failure
    // message.
    const bool saved = platform::ToEnginePath(chosen, path) && lines_->SaveText(path);
    platform::MessageBoxRequest message;
    message.caption = title_;
    message.owner = owner;
    message.text = common::Format(saved ? "【 %s 】\n保存しました"_sj : "【 %s 】\n保存に失敗しました"_sj,
                                  ShownHostPath(chosen).c_str());
    platform::ShowMessageBox(message);
}

std::string CLogViewerWindow::PositionFilePath() const
{
    return common::AddSeparator(settingFolder_) + kPositionFileName;
}

// `place` is written only after the whole file has passed, so on false the caller's value is
// unchanged.
bool CLogViewerWindow::LoadPosition(SWindowPlace& place) const
{
    if (settingFolder_.empty()) {
        return false;
    }
    std::vector<std::uint8_t> bytes;
    const std::string path = PositionFilePath();
    // Anything over 64 bytes is turned down before it is read into memory.
    if (filesystem::GetFileSize(path) > 64 || !filesystem::ReadFileToVector(path, bytes)) {
        return false;
    }
    fileimage::CFileImageAnalyser in(bytes);
    std::string tag;
    std::uint32_t zero = 1;
    SWindowPlace read;
    if (!in.ReadString(tag) || tag != kPositionTag || !in.ReadUInt(zero) || zero != 0 ||
        !in.ReadInt(read.left) || !in.ReadInt(read.top) || !in.ReadInt(read.width) ||
        !in.ReadInt(read.height)) {
        return false;
    }
    // Only the sizes are checked; left and top are taken as read.
    if (read.width < 0 || read.height < 0 || read.width > kMaxSide || read.height > kMaxSide) {
        return false;
    }
    place = read;
    return true;
}

// The tag, the zero and the four numbers must keep the order LoadPosition reads them in, and it
// rejects a second field other than 0.
bool CLogViewerWindow::SavePosition() const
{
    if (settingFolder_.empty()) {
        return false;
    }
    fileimage::CFileImageMaker out;
    out.WriteString(kPositionTag);
    out.WriteInt(0);
    out.WriteInt(place_.left);
    out.WriteInt(place_.top);
    out.WriteInt(place_.width);
    out.WriteInt(place_.height);
    return filesystem::WriteFileFromMemory(PositionFilePath(), out.bytes.data(),
                                           static_cast<std::int32_t>(out.bytes.size()));
}

void CLogViewerWindow::Paint()
{
    if (!open_) {
        return;
    }
    // One line more than fits whole, for the strip at the bottom: 444 pixels hold 27 lines and 12
    // rows of a 28th.
    const std::int32_t lineCount = surface_.height / kLineHeight + 1;
    Render(horizontal_.position, vertical_.position, lineCount);
    if (host_) {
        host_->Present();
    }
}

// Clips to the surface first; when that leaves no width, the fill count is held at 0.
void CLogViewerWindow::FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                                std::uint32_t color)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, surface_.width);
    bottom = std::min(bottom, surface_.height);
    for (std::int32_t y = top; y < bottom; ++y) {
        std::fill_n(surface_.pixels.begin() + static_cast<std::ptrdiff_t>(y) * surface_.width + left,
                    std::max(right - left, 0), color);
    }
}

void CLogViewerWindow::Render(std::int32_t column, std::int32_t row, std::int32_t lineCount)
{
    if (surface_.pixels.empty() || lines_ == nullptr) {
        return;
    }
    FillRect(0, 0, surface_.width, surface_.height, kWhite);
    // Scrolling right moves the text's start off the surface: column 10 gives 4 - 80 = -76.
    const std::int32_t x = kLeftMargin - column * kHalfCell;
    std::int32_t y = 0;
    for (std::int32_t i = 0; i < lineCount; ++i) {
        const std::int32_t index = row + i;
        if (index >= lines_->GetLineCount()) {
            break;
        }
        DrawLine(lines_->GetLine(index), x, y);
        y += kLineHeight;
    }
    // Text scrolled to the left never shows in the margin.
    FillRect(0, 0, kLeftMargin, surface_.height, kWhite);
}

void CLogViewerWindow::DrawLine(const std::string& line, std::int32_t x, std::int32_t y)
{
    for (std::size_t i = 0; i < line.size() && x < surface_.width; ++i) {
        // A lead byte that ends the line has no partner and is drawn as a half-width character.
        const bool wide = common::IsSJISLeadByte(line[i]) && i + 1 < line.size();
        const std::string character = wide ? line.substr(i, 2) : line.substr(i, 1);
        const std::int32_t cell = wide ? kFullCell : kHalfCell;
        // Characters wholly left of the surface are skipped, but their cells still advance x. One
        // cut by the edge is drawn and clipped by the drawer.
        if (drawer_ && x + cell > 0) {
            drawer_(surface_, x, y, character);
        }
        x += cell;
        i += wide ? 1 : 0;
    }
}

}  // namespace wendle
