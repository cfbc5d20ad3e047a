/*
 * Turns a string with inline tags into a list of line sprites and places them as display lines.
 * LayOut walks the tokens of text_ and fills runs_, giving each run the font, position and time in
 * force at that token. Place then measures the runs, cuts the highlights to them and draws each
 * one at a moving cursor, leaving the shown size for HitTest. SetText and Relayout rebuild the
 * runs through SetTextAndLayout, while the surface area and the highlights need no new runs and
 * only set changed_. Save and Load depend on the same field order.
 */
#include "parts/sprites/text_sprite.h"

#include <algorithm>
#include <limits>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/core/draw_state.h"
#include "parts/core/hit_test.h"
#include "parts/sprites/sprite_support.h"
#include "parts/sprites/text_tags.h"

namespace partsengine {

namespace {

// The names LoadEX looks up in the tree. Dump also uses the highlight, decoration and ruby names
// as headings and the text name for its string line.
constexpr auto& kShowBreaksKey = "改行を表示する"_sj;
constexpr auto& kTextTimeKey = "一文字辺りの表示時間"_sj;
constexpr auto& kPositionKey = "テキスト位置"_sj;
constexpr auto& kTextKey = "テキスト"_sj;
constexpr auto& kTagsKey = "タグ処理有効"_sj;
constexpr auto& kDashKey = "ダッシュ結合有効"_sj;
constexpr auto& kHighlightKey = "ハイライト"_sj;
constexpr auto& kHighlightStartKey = "開始位置"_sj;
constexpr auto& kHighlightCountKey = "文字数"_sj;
constexpr auto& kHighlightColourKey = "色"_sj;
constexpr auto& kDecorationKey = "テキスト装飾"_sj;
constexpr auto& kRubyKey = "ルビ装飾"_sj;

// The wording repeats the names above, so a changed name has to be changed in both groups for the
// dump to match what LoadEX reads.
constexpr auto& kShowBreaksLine = "改行を表示する = %d"_sj;
constexpr auto& kTextTimeLine = "一文字辺りの表示時間 = %d"_sj;
constexpr auto& kPositionLine = "テキスト位置 = %d"_sj;
constexpr auto& kTagsLine = "タグ処理有効 = %d"_sj;
constexpr auto& kDashLine = "ダッシュ結合有効 = %d"_sj;
constexpr auto& kElementLine = "*\t要素%d"_sj;
constexpr auto& kTextStartLine = "*\t*\t開始位置 = %d"_sj;
constexpr auto& kTextCountLine = "*\t*\t文字数 = %d"_sj;
constexpr auto& kTextColourLine = "*\t*\t色 = [%d, %d, %d]"_sj;
constexpr auto& kNested = "*\t";

// Ruby text is drawn this small unless the program says otherwise.
constexpr int32_t kRubyFontSize = 10;

// The column as a number to compare, used by LayOut to see whether a change of position needs a
// new line. Codes 7 and 8 give 0 and 1 and so differ, while 7 and 1 both give 0. For codes 1 to 9
// the result equals that of Column.
int32_t ColumnOf(uint8_t code)
{
    return (static_cast<int32_t>(code) - 1) % 3;
}

// The keypad column or row of a code: 1 the middle, 2 the far side, 0 the near side.
int32_t Column(uint8_t code)
{
    // A code outside 1 to 9, such as the 0 that LoadEX takes for an absent position, counts as the
    // near side.
    switch (code) {
        case 2:
        case 5:
        case 8:
            return 1;
        case 3:
        case 6:
        case 9:
            return 2;
        default:
            return 0;
    }
}

// Rows count in threes from the top: 1 to 3 give 0, 4 to 6 give 1 and 7 to 9 give 2. Other codes
// count as the top row.
int32_t Row(uint8_t code)
{
    switch (code) {
        case 4:
        case 5:
        case 6:
            return 1;
        case 7:
        case 8:
        case 9:
            return 2;
        default:
            return 0;
    }
}

// Half the extent truncated toward zero, or all of it, negated; the whole of
// the most negative extent saturates.
int32_t Offset(int32_t place, int32_t extent)
{
    // Widened first because the lowest int32_t has no positive counterpart in 32 bits. An extent
    // of 5 gives -2 for the middle and -5 for the far side.
    const int64_t wide = extent;
    return place == 1 ? static_cast<int32_t>(-(wide / 2)) : place == 2 ? SaturateToInt32(-wide) : 0;
}

// The second byte of a Shift-JIS character is 0x40 or above, so looking at the last byte alone
// cannot mistake half a character for a line feed.
bool EndsWithLineFeed(const std::string& text)
{
    return !text.empty() && text.back() == '\n';
}

}  // namespace

CTextSprite::CTextSprite()
{
    rubyDecoration_.property.SetSize(kRubyFontSize);
}

// Every layout makes new runs, so each has to take over the suspended state here; otherwise a
// layout made while suspended would hold runs that were never told.
std::unique_ptr<CTextLineSprite> CTextSprite::MakeRun() const
{
    auto run = std::make_unique<CTextLineSprite>();
    if (textureSuspended_) {
        run->SuspendTexture();
    }
    return run;
}

void CTextSprite::SetText(const std::string& text)
{
    // The comparison keeps a caller that sets the same text again and again from rebuilding the
    // runs, which would also undo FinishText.
    if (text != text_) {
        SetTextAndLayout(text);
    }
}

void CTextSprite::SetTextAndLayout(const std::string& text)
{
    // LayOut only appends to runs_ and reads text_, so the old runs must be gone and the new text
    // stored before it is called.
    runs_.clear();
    text_ = text;
    LayOut();
    changed_ = true;
}

// Goes round SetText, whose comparison would find the text equal and do nothing.
void CTextSprite::Relayout()
{
    const std::string text = text_;
    SetTextAndLayout(text);
}

void CTextSprite::RemoveFirstLine()
{
    // "ab\ncd" becomes "cd" and "ab\n" becomes an empty text. A text without a line feed is kept
    // whole rather than emptied.
    const size_t feed = text_.find('\n');
    if (text_.empty() || feed == std::string::npos) {
        return;
    }
    SetTextAndLayout(text_.substr(feed + 1));
}

void CTextSprite::LayOut()
{
    // Tags change these working copies and not the members, so the next layout starts from the
    // sprite's own settings again.
    CTextDecoration current = decoration_;
    CTextDecoration ruby = rubyDecoration_;
    uint8_t position = position_;
    int32_t time = timePerCharacter_;
    int32_t running = 0;
    bool breakPending = false;
    bool atLineStart = true;
    bool insideRuby = false;
    std::string rubyBase;
    std::string rubyText;
    // Each opening tag saves the value it replaces on the stack of its kind, so the kinds may
    // overlap: a "/font" between "pos" and "/pos" restores the font and leaves the position alone.
    // A closing tag that finds its stack empty is ignored.
    std::vector<CTextDecoration> decorations;
    std::vector<uint8_t> positions;
    std::vector<int32_t> times;

    for (const std::string& token : SplitTextTokens(text_, tagsOn_, showLineBreaks_)) {
        const std::string name = TagNameOf(token, tagsOn_);
        if (name == "pos") {
            positions.push_back(position);
            const uint8_t next = ReadPosTag(token);
            // Going from code 7 to 8 changes the column and asks for a break; going from 7 to 1
            // changes only the row, and the text stays on its line. The break is made only once
            // text follows.
            breakPending = ColumnOf(position) != ColumnOf(next);
            position = next;
        } else if (name == "/pos") {
            if (!positions.empty()) {
                const uint8_t popped = positions.back();
                positions.pop_back();
                breakPending = ColumnOf(position) != ColumnOf(popped);
                position = popped;
            }
        } else if (name == "font") {
            decorations.push_back(current);
            ApplyFontTag(token, current);
        } else if (name == "/font") {
            if (!decorations.empty()) {
                current = decorations.back();
                decorations.pop_back();
            }
        } else if (name == "time") {
            times.push_back(time);
            time = ReadTimeTag(token);
        } else if (name == "/time") {
            if (!times.empty()) {
                time = times.back();
                times.pop_back();
            }
        } else if (name == "ruby") {
            rubyBase.clear();
            insideRuby = true;
            // The ruby decoration is not put back at "/ruby", so what one ruby tag sets still
            // holds for later ruby tags in this layout.
            rubyText = ReadRubyTag(token, ruby);
        } else {
            // Plain text, line feeds, "/ruby" and tags with an unknown name all arrive here. An
            // unknown tag is treated as text and shows as written.
            if (breakPending) {
                // At the start of a line, or before a line feed, the break is dropped because it
                // would add an empty line.
                if (!atLineStart && token.front() != '\n') {
                    auto lineBreak = MakeRun();
                    lineBreak->SetDecoration(current);
                    lineBreak->SetText("\n", "", joinDashes_, time, running);
                    lineBreak->SetPosition(position);
                    runs_.push_back(std::move(lineBreak));
                    atLineStart = true;
                }
                breakPending = false;
            }
            const bool closesRuby = name == "/ruby";
            // Text inside a ruby only gathers in rubyBase until the closing tag makes a single run
            // of the base and its ruby.
            if (!insideRuby || closesRuby) {
                auto run = MakeRun();
                run->SetDecoration(current);
                if (closesRuby) {
                    // An empty base puts no text on the line, so atLineStart keeps its value.
                    if (!rubyBase.empty()) {
                        atLineStart = EndsWithLineFeed(rubyBase);
                    }
                    run->SetRubyDecoration(ruby);
                    run->SetText(rubyBase, rubyText, joinDashes_, time, running);
                    rubyBase.clear();
                    rubyText.clear();
                    insideRuby = false;
                } else {
                    if (!token.empty()) {
                        atLineStart = EndsWithLineFeed(token);
                    }
                    run->SetText(token, "", joinDashes_, time, running);
                }
                run->SetPosition(position);
                runs_.push_back(std::move(run));
            } else {
                rubyBase += token;
            }
        }
    }
}

// The width is that of the widest line, the height the sum of the lines. A line of text and a
// closing feed, both 20 high with a line spacing of 4, give 20 + 4 for the first line and 20 for
// the empty line after it, 44 in all. The sums are kept in 64 bits and saturate only at the end.
void CTextSprite::MeasureContent(int32_t& width, int32_t& height) const
{
    int64_t w = 0, h = 0, lineWidth = 0, lineHeight = 0;
    bool atLineStart = true;
    for (const auto& run : runs_) {
        if (run->IsLineBreak()) {
            // A break counts with its own height only on a line that holds nothing else. After
            // text, the height of the text decides.
            if (atLineStart) {
                lineHeight = std::max<int64_t>(lineHeight, run->Height());
            }
            h += lineHeight + run->Decoration().lineSpacing;
            lineWidth = 0;
            lineHeight = 0;
            atLineStart = true;
        } else {
            lineWidth += run->Width();
            lineHeight = std::max<int64_t>(lineHeight, run->Height());
            atLineStart = false;
        }
        w = std::max(w, lineWidth);
    }
    // A last line with no break after it has not been added yet. If the text ends in a break
    // instead, the empty line below it takes the height of that break.
    if (lineHeight > 0) {
        h += lineHeight;
    } else if (!runs_.empty() && runs_.back()->IsLineBreak()) {
        h += runs_.back()->Height();
    }
    width = SaturateToInt32(w);
    height = SaturateToInt32(h);
}

// Sums from the given run up to the next break, which is not counted. An index on a break or past
// the end gives 0.
int32_t CTextSprite::GetLineWidth(size_t run) const
{
    int64_t width = 0;
    for (size_t i = run; i < runs_.size() && !runs_[i]->IsLineBreak(); ++i) {
        width += runs_[i]->Width();
    }
    return SaturateToInt32(width);
}

// Unlike GetLineWidth this takes in the closing break, so a line made of a break alone still has a
// height to move the cursor by.
int32_t CTextSprite::GetLineHeight(size_t run) const
{
    int32_t height = 0;
    for (size_t i = run; i < runs_.size(); ++i) {
        height = std::max(height, runs_[i]->Height());
        if (runs_[i]->IsLineBreak()) {
            break;
        }
    }
    return height;
}

// Turns ranges counted over the whole text into ranges counted from the first character of each
// run. Place calls it on every draw, so the old ranges are cleared first and a changed highlight
// needs no new layout.
void CTextSprite::RebuildHighlightRanges()
{
    int64_t first = 0;
    for (const auto& run : runs_) {
        // Breaks do not count as characters, so highlight positions run on from one line to the
        // next.
        if (run->IsLineBreak()) {
            continue;
        }
        run->ClearHighlights();
        const int64_t last = first + run->CharacterCount();
        for (const CTextHighlightModel& h : highlights_) {
            const int64_t s = h.start, e = h.end;
            // The end of a highlight is inclusive, hence the e + 1 below, while last is one past
            // the run. A run of five characters with first 10 and last 15, under a highlight from
            // 12 to 13, gets start 2 and count 2.
            if ((first >= s && first <= e) || (last >= s && last <= e) || (s >= first && e <= last)) {
                const int64_t localStart = std::max(s, first) - first;
                const int64_t localEnd = std::min(last, e + 1) - first;
                run->AddHighlightRange(CTextHighlightModel(SaturateToInt32(localStart),
                                                           SaturateToInt32(localEnd - localStart), h.red,
                                                           h.green, h.blue));
            }
        }
        first = last;
    }
}

void CTextSprite::Place(const SPartsDrawState& state)
{
    int32_t contentWidth = 0, contentHeight = 0;
    MeasureContent(contentWidth, contentHeight);
    RebuildHighlightRanges();
    const common::CRect shown = GetEffectiveSurfaceArea(contentWidth, contentHeight, area_);
    // The origin moves the text back by part of its shown size: 100 wide with a middle origin, it
    // begins at x = -50.
    const int32_t ax = Offset(Column(state.originMode), shown.size.cx);
    const int32_t ay = Offset(Row(state.originMode), shown.size.cy);
    // The clip is the surface area moved by the same offsets as the text, so that both lie in the
    // coordinates the cursor uses.
    const common::CRect clip(SaturateToInt32(int64_t{area_.pos.x} + ax),
                             SaturateToInt32(int64_t{area_.pos.y} + ay), area_.size.cx, area_.size.cy);
    const auto anchorX = static_cast<float>(ax);
    const auto anchorY = static_cast<float>(ay);
    float cursorX = anchorX, cursorY = anchorY;
    bool measured = false;
    int32_t lineWidth = 0, lineHeight = 0;
    for (size_t i = 0; i < runs_.size(); ++i) {
        CTextLineSprite& run = *runs_[i];
        // The size of a line is taken at its first run and holds until a break clears the flag.
        // Measured again at a later run, it would cover only the rest of the line.
        if (!measured) {
            lineWidth = GetLineWidth(i);
            lineHeight = GetLineHeight(i);
            measured = true;
        }
        const int32_t runHeight = run.Height();
        // Lines align within the whole content, not within the surface area. Content 200 wide and
        // a line of 125 leave 75, so a centred line moves by 37 and one on the far side by 75. The
        // fraction is dropped to keep the offset whole.
        const int64_t spare = int64_t{contentWidth} - lineWidth;
        const int64_t headroom = int64_t{lineHeight} - runHeight;
        float dx = 0, dy = 0;
        switch (Column(run.GetPosition())) {
            case 1:
                dx = static_cast<float>(static_cast<int64_t>(static_cast<double>(spare) * 0.5));
                break;
            case 2:
                dx = static_cast<float>(spare);
                break;
            default:
                break;
        }
        switch (Row(run.GetPosition())) {
            case 1:
                dy = static_cast<float>(static_cast<int64_t>(static_cast<double>(headroom) * 0.5));
                break;
            case 2:
                dy = static_cast<float>(headroom);
                break;
            default:
                break;
        }
        const float x = cursorX + dx;
        const float y = cursorY + dy;
        run.DrawGlyphs(x, y, runHeight, state, anchorX, anchorY, clip, elapsed_);
        run.DrawRuby(x, y, state, anchorX, anchorY, clip, elapsed_);
        // The spacing comes from the decoration of the break, as in MeasureContent. Taking it from
        // elsewhere would make the drawn lines disagree with the measured height.
        if (run.IsLineBreak()) {
            cursorY += static_cast<float>(run.Decoration().lineSpacing) + static_cast<float>(lineHeight);
            cursorX = anchorX;
            measured = false;
        } else {
            cursorX += static_cast<float>(run.Width());
        }
    }
    shownWidth_ = shown.size.cx;
    shownHeight_ = shown.size.cy;
}

void CTextSprite::QueueSprites()
{
    for (const auto& run : runs_) {
        run->Submit();
    }
}

void CTextSprite::SetMipmap(bool on)
{
    for (const auto& run : runs_) {
        run->SetMipmap(on);
    }
}

bool CTextSprite::HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest)
{
    // Placing first brings the pieces and the shown size in line with this state and the present
    // runs; otherwise the test would go by the last draw.
    Place(state);
    // Without the pixel test the whole shown box counts, gaps between lines included. With it, at
    // least one run has to report a hit.
    if (!pixelTest) {
        return HitTestProjectedQuad(x, y, state, shownWidth_, shownHeight_);
    }
    return std::any_of(runs_.begin(), runs_.end(),
                       [&](const auto& run) { return run->HitTest(x, y, pixelTest); });
}

int32_t CTextSprite::Width() const
{
    int32_t width = 0, height = 0;
    MeasureContent(width, height);
    // The area limits the size only when both its sides are positive: with content 300 wide, an
    // area of 100 by 50 gives 100, while 100 by 0 leaves 300.
    if (area_.size.cx >= 1 && area_.size.cx < width && area_.size.cy > 0) {
        return area_.size.cx;
    }
    return width;
}

int32_t CTextSprite::Height() const
{
    int32_t width = 0, height = 0;
    MeasureContent(width, height);
    if (area_.size.cx >= 1 && area_.size.cy > 0 && area_.size.cy < height) {
        return area_.size.cy;
    }
    return height;
}

void CTextSprite::SuspendTexture()
{
    textureSuspended_ = true;
    for (const auto& run : runs_) {
        run->SuspendTexture();
    }
}

void CTextSprite::ResumeTexture()
{
    textureSuspended_ = false;
    for (const auto& run : runs_) {
        run->ResumeTexture();
    }
}

void CTextSprite::Tick(int32_t elapsed)
{
    // Added in 64 bits and held at the int32_t limits, so a text shown for very long does not wrap
    // round to a negative time.
    elapsed_ = SaturateToInt32(int64_t{elapsed_} + elapsed);
}

void CTextSprite::CollectSprites(EngineSpriteList& out) const
{
    for (const auto& run : runs_) {
        run->CollectSprites(out);
    }
}

bool CTextSprite::GetDrawnCorners(float (&corners)[8]) const
{
    EngineSpriteList sprites;
    CollectSprites(sprites);
    // From these extremes the first corner replaces all four values. The lower limit has to be
    // lowest(), because min() of a float is a tiny positive number and would hide negative
    // coordinates.
    float left = std::numeric_limits<float>::max(), top = left;
    float right = std::numeric_limits<float>::lowest(), bottom = right;
    bool any = false;
    for (const auto& sprite : sprites) {
        if (!sprite || sprite->use == 0) {
            continue;
        }
        for (const auto& corner : sprite->screenCorners) {
            left = std::min(left, corner.x);
            right = std::max(right, corner.x);
            top = std::min(top, corner.y);
            bottom = std::max(bottom, corner.y);
        }
        any = true;
    }
    if (!any) {
        return false;
    }
    // The order is top left, top right, bottom left, bottom right. With no sprite in use the
    // function has already returned, and corners is left as it was.
    const float box[8] = {left, top, right, top, left, bottom, right, bottom};
    std::copy(box, box + 8, corners);
    return true;
}

bool CTextSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (x < 0 || y < 0 || width < 0 || height < 0) {
        return false;
    }
    const common::CRect area(x, y, width, height);
    // The area matters only for measuring and drawing, so the runs stay. Setting the same area
    // again does not mark the sprite as changed.
    if (!(area == area_)) {
        area_ = area;
        changed_ = true;
    }
    return true;
}

void CTextSprite::SetTextProperty(const textsurface::CTextSurfaceProperty& property)
{
    if (!(property == decoration_.property)) {
        decoration_.property = property;
        Relayout();
    }
}

void CTextSprite::SetFontColor(int32_t red, int32_t green, int32_t blue)
{
    // The change is made on a copy because SetTextProperty compares against the member. Changed in
    // place, the two would be equal and no layout would follow.
    textsurface::CTextSurfaceProperty property = decoration_.property;
    property.SetColour(red, green, blue);
    SetTextProperty(property);
}

void CTextSprite::SetEdgeColor(int32_t red, int32_t green, int32_t blue)
{
    textsurface::CTextSurfaceProperty property = decoration_.property;
    property.SetEdgeColour(red, green, blue);
    SetTextProperty(property);
}

void CTextSprite::SetRubyTextProperty(const textsurface::CTextSurfaceProperty& property)
{
    if (!(property == rubyDecoration_.property)) {
        rubyDecoration_.property = property;
        Relayout();
    }
}

void CTextSprite::AddHighlight(int32_t start, int32_t count, int32_t red, int32_t green, int32_t blue)
{
    highlights_.emplace_back(start, count, red, green, blue);
    changed_ = true;
}

void CTextSprite::ClearHighlights()
{
    highlights_.clear();
    changed_ = true;
}

void CTextSprite::SetHighlights(const std::vector<CTextHighlightModel>& highlights)
{
    highlights_ = highlights;
    changed_ = true;
}

// A new layout is needed because the tokens themselves change: when on, a space is put before each
// line feed.
void CTextSprite::SetShowLineBreaks(bool on)
{
    showLineBreaks_ = on;
    Relayout();
}

// This is the position a layout starts from. Text after a "pos" tag uses the code of the tag until
// the closing tag.
void CTextSprite::SetTextPosition(uint8_t position)
{
    position_ = position;
    Relayout();
}

// With tags off the text is cut only at line feeds, and the tags show as plain characters.
void CTextSprite::SetTagProcessing(bool on)
{
    tagsOn_ = on;
    Relayout();
}

void CTextSprite::SetJoinDashes(bool on)
{
    joinDashes_ = on;
    Relayout();
}

void CTextSprite::SetCharacterSpacing(int32_t spacing)
{
    decoration_.characterSpacing = spacing;
    Relayout();
}

void CTextSprite::SetLineSpacing(int32_t spacing)
{
    decoration_.lineSpacing = spacing;
    Relayout();
}

void CTextSprite::SetTimePerCharacter(int32_t ms)
{
    timePerCharacter_ = ms;
    changed_ = true;
}

void CTextSprite::SetRubyCharacterSpacing(int32_t spacing)
{
    if (spacing != rubyDecoration_.characterSpacing) {
        rubyDecoration_.characterSpacing = spacing;
        changed_ = true;
    }
}

// Only the present runs change. timePerCharacter_ keeps its value, so the next layout gives new
// runs their reveal time again.
void CTextSprite::FinishText()
{
    for (const auto& run : runs_) {
        run->SetTimePerCharacter(0);
    }
}

// Goes by the time set on each run and does not look at elapsed_. A text without runs counts as
// complete.
bool CTextSprite::IsTextComplete() const
{
    return std::none_of(runs_.begin(), runs_.end(),
                        [](const auto& run) { return run->GetTimePerCharacter() > 0; });
}

// Load reads the fields in exactly this order, so a change here needs the same change there. The
// end of a highlight is not written, as AddHighlight builds the model from start and count.
bool CTextSprite::Save(fileimage::CFileImageMaker& maker) const
{
    decoration_.Save(maker);
    rubyDecoration_.Save(maker);
    maker.WriteBool(showLineBreaks_);
    maker.WriteInt(elapsed_);
    maker.WriteInt(timePerCharacter_);
    maker.WriteChar(static_cast<int8_t>(position_));
    WriteArea(maker, area_);
    maker.WriteInt(static_cast<int32_t>(highlights_.size()));
    for (const CTextHighlightModel& h : highlights_) {
        maker.WriteInt(h.start);
        maker.WriteInt(h.count);
        maker.WriteInt(h.red);
        maker.WriteInt(h.green);
        maker.WriteInt(h.blue);
    }
    maker.WriteString(text_);
    maker.WriteBool(tagsOn_);
    maker.WriteBool(joinDashes_);
    return true;
}

bool CTextSprite::Load(int32_t version, fileimage::CFileImageAnalyser& analyser, bool textureSuspended)
{
    // The old runs go at once and are rebuilt from the loaded fields. After a failed read the
    // function returns false, and the fields read so far keep their new values.
    runs_.clear();
    textureSuspended_ = textureSuspended;
    if (!decoration_.Load(analyser) || !rubyDecoration_.Load(analyser)) {
        return false;
    }
    uint8_t byte = 0;
    if (!analyser.ReadChar(byte)) {
        return false;
    }
    // Only a stored 1 counts as on. This layout still works on the old text_ and is replaced by
    // the one at the end.
    if ((byte == 1) != showLineBreaks_) {
        showLineBreaks_ = byte == 1;
        Relayout();
    }
    if (!analyser.ReadInt(elapsed_) || !analyser.ReadInt(timePerCharacter_) ||
        !ReadSmallField(version, analyser, position_)) {
        return false;
    }
    // Held in a local until SetSurfaceArea takes it below. That call refuses negative values, and
    // area_ then stays as it was.
    common::CRect area;
    int32_t count = 0;
    if (!ReadArea(analyser, area) || !analyser.ReadInt(count)) {
        return false;
    }
    highlights_.clear();
    // Each entry needs its five words, so a count beyond the data stops at the data's end.
    for (int32_t i = 0; i < count; ++i) {
        int32_t v[5] = {};
        for (int32_t& value : v) {
            if (!analyser.ReadInt(value)) {
                return false;
            }
        }
        AddHighlight(v[0], v[1], v[2], v[3], v[4]);
    }
    std::string text;
    uint8_t tags = 0, dashes = 0;
    if (!analyser.ReadString(text)) {
        return false;
    }
    text_ = text;
    if (!analyser.ReadChar(tags)) {
        return false;
    }
    tagsOn_ = tags == 1;
    if (!analyser.ReadChar(dashes)) {
        return false;
    }
    joinDashes_ = dashes == 1;
    SetSurfaceArea(area.pos.x, area.pos.y, area.size.cx, area.size.cy);
    // Comes after the reads because the runs depend on the decorations, position, time, text and
    // both switches.
    Relayout();
    changed_ = true;
    return true;
}

// Decorations go one level deeper through kNested. When one of them fails, the lines added before
// it stay in out.
bool CTextSprite::Dump(const std::string& prefix, std::string& out) const
{
    AddDumpLine(out, prefix, common::Format(kShowBreaksLine, showLineBreaks_ ? 1 : 0));
    AddDumpLine(out, prefix, common::Format(kTextTimeLine, timePerCharacter_));
    AddDumpLine(out, prefix, common::Format(kPositionLine, position_));
    AddDumpLine(out, prefix, DumpAreaLine(area_));
    AddDumpLine(out, prefix, DumpStringLine(kTextKey, text_));
    AddDumpLine(out, prefix, common::Format(kTagsLine, tagsOn_ ? 1 : 0));
    AddDumpLine(out, prefix, common::Format(kDashLine, joinDashes_ ? 1 : 0));
    AddDumpLine(out, prefix, kHighlightKey);
    for (size_t i = 0; i < highlights_.size(); ++i) {
        const CTextHighlightModel& h = highlights_[i];
        AddDumpLine(out, prefix, common::Format(kElementLine, static_cast<int32_t>(i)));
        AddDumpLine(out, prefix, common::Format(kTextStartLine, h.start));
        AddDumpLine(out, prefix, common::Format(kTextCountLine, h.count));
        AddDumpLine(out, prefix, common::Format(kTextColourLine, h.red, h.green, h.blue));
    }
    AddDumpLine(out, prefix, kDecorationKey);
    if (!decoration_.Dump(prefix + kNested, out)) {
        return false;
    }
    AddDumpLine(out, prefix, kRubyKey);
    return rubyDecoration_.Dump(prefix + kNested, out);
}

// An absent value falls back to 0, off or an empty text instead of failing the load. elapsed_ is
// not taken from the tree and keeps its value.
bool CTextSprite::LoadEX(int32_t, const common::CEXTreeReader& reader, bool textureSuspended)
{
    runs_.clear();
    textureSuspended_ = textureSuspended;
    const common::CRect area = ReadEXArea(reader);
    SetSurfaceArea(area.pos.x, area.pos.y, area.size.cx, area.size.cy);
    const bool showBreaks = reader.GetInt(kShowBreaksKey, 0) == 1;
    if (showBreaks != showLineBreaks_) {
        showLineBreaks_ = showBreaks;
        Relayout();
    }
    timePerCharacter_ = reader.GetInt(kTextTimeKey, 0);
    // Only the low byte is kept, so 263 would read as 7.
    position_ = static_cast<uint8_t>(reader.GetInt(kPositionKey, 0) & 0xFF);
    text_ = reader.GetString(kTextKey, "");
    tagsOn_ = reader.GetInt(kTagsKey, 0) == 1;
    joinDashes_ = reader.GetInt(kDashKey, 0) == 1;
    highlights_.clear();
    const common::CEXTreeReader list(reader.FindEntry(kHighlightKey));
    // A reader that holds null means there is no highlight list, and the count is then 0.
    const int32_t count = list.Get() != nullptr ? list.Get()->GetEmptyEntryCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = list.GetEmptyEntryName(i);
        const common::CEXTreeReader entry(list.FindChildEntry(name.c_str()));
        AddHighlight(entry.GetInt(kHighlightStartKey, 0), entry.GetInt(kHighlightCountKey, 0),
                     ReadEXArrayInt(entry, kHighlightColourKey, 0, 0),
                     ReadEXArrayInt(entry, kHighlightColourKey, 1, 0),
                     ReadEXArrayInt(entry, kHighlightColourKey, 2, 0));
    }
    decoration_.LoadEX(common::CEXTreeReader(reader.FindEntry(kDecorationKey)));
    rubyDecoration_.LoadEX(common::CEXTreeReader(reader.FindEntry(kRubyKey)));
    // Has to follow both decorations, since LayOut starts from them. SetText would not do here: it
    // would compare text_ with itself and return.
    SetTextAndLayout(text_);
    changed_ = true;
    return true;
}

}  // namespace partsengine
