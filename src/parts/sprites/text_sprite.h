// Sprite kind 19: a text in a part. Inline tags change the font, the position
// of lines, the reveal speed and add ruby; the text is cut into runs laid out
// in display lines, each line aligned by its position code, the characters
// appearing one after another, highlight bands behind character ranges, and
// only the part inside the surface area shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "parts/core/parts_sprite.h"
#include "parts/sprites/text_decoration.h"
#include "parts/sprites/text_line_sprite.h"

namespace partsengine {

class CTextSprite final : public common::SuicideRefCounter<CStateSprite> {
public:
    CTextSprite();

    int32_t Kind() const override { return kSpriteKindText; }
    bool IsDirty() const override { return changed_; }
    void ClearDirty() override { changed_ = false; }
    void QueueSprites() override;
    void Place(const SPartsDrawState& state) override;
    void SetMipmap(bool on) override;
    bool HasSprite() const override { return !runs_.empty(); }
    bool HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest) override;
    int32_t Width() const override;
    int32_t Height() const override;
    void SuspendTexture() override;
    void ResumeTexture() override;
    void Tick(int32_t elapsed) override;
    void Restart() override { elapsed_ = 0; }
    bool Save(fileimage::CFileImageMaker& maker) const override;
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser, bool textureSuspended) override;
    bool Dump(const std::string& prefix, std::string& out) const override;
    bool LoadEX(int32_t partsVersion, const common::CEXTreeReader& reader, bool textureSuspended) override;
    void CollectSprites(EngineSpriteList& out) const override;
    // The box around every piece shown in the last draw.
    bool GetDrawnCorners(float (&corners)[8]) const override;

    // An equal text changes nothing.
    void SetText(const std::string& text);
    void SetTextAndLayout(const std::string& text);
    void Relayout();
    // Drops everything up to and including the first line feed.
    void RemoveFirstLine();
    // False, with nothing changed, when a value is negative.
    bool SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);
    void SetTextProperty(const textsurface::CTextSurfaceProperty& property);
    void SetFontColor(int32_t red, int32_t green, int32_t blue);
    void SetEdgeColor(int32_t red, int32_t green, int32_t blue);
    void SetRubyTextProperty(const textsurface::CTextSurfaceProperty& property);
    void AddHighlight(int32_t start, int32_t count, int32_t red, int32_t green, int32_t blue);
    void ClearHighlights();
    void SetHighlights(const std::vector<CTextHighlightModel>& highlights);

    // The parts view's accessors: each lays out again and marks the change.
    void SetShowLineBreaks(bool on);
    void SetTextPosition(uint8_t position);
    void SetTagProcessing(bool on);
    void SetCharacterSpacing(int32_t spacing);
    void SetLineSpacing(int32_t spacing);
    // Takes effect at the next layout.
    void SetTimePerCharacter(int32_t ms);
    // The ruby's character spacing; like the time, it waits for the next layout.
    void SetRubyCharacterSpacing(int32_t spacing);
    // Every run shown at once; complete when no run still reveals.
    void FinishText();
    bool IsTextComplete() const;

    // The content's size over all runs.
    void MeasureContent(int32_t& width, int32_t& height) const;
    int32_t GetLineWidth(size_t run) const;
    int32_t GetLineHeight(size_t run) const;

    const std::string& GetText() const { return text_; }
    const CTextDecoration& GetDecoration() const { return decoration_; }
    const CTextDecoration& GetRubyDecoration() const { return rubyDecoration_; }
    const std::vector<CTextHighlightModel>& GetHighlights() const { return highlights_; }
    const common::CRect& GetSurfaceArea() const { return area_; }
    bool GetShowLineBreaks() const { return showLineBreaks_; }
    uint8_t GetTextPosition() const { return position_; }
    bool GetTagProcessing() const { return tagsOn_; }
    bool GetJoinDashes() const { return joinDashes_; }
    void SetJoinDashes(bool on);
    int32_t GetTimePerCharacter() const { return timePerCharacter_; }
    int32_t GetElapsed() const { return elapsed_; }
    int32_t GetShownWidth() const { return shownWidth_; }
    int32_t GetShownHeight() const { return shownHeight_; }
    const std::vector<std::unique_ptr<CTextLineSprite>>& Runs() const { return runs_; }

private:
    void LayOut();
    void RebuildHighlightRanges();
    std::unique_ptr<CTextLineSprite> MakeRun() const;

    CTextDecoration decoration_;
    CTextDecoration rubyDecoration_;
    std::vector<CTextHighlightModel> highlights_;
    int32_t shownWidth_ = 0;
    int32_t shownHeight_ = 0;
    std::vector<std::unique_ptr<CTextLineSprite>> runs_;
    common::CRect area_;
    bool showLineBreaks_ = false;
    int32_t elapsed_ = 0;
    int32_t timePerCharacter_ = 0;
    uint8_t position_ = 7;
    bool changed_ = true;
    std::string text_;
    bool tagsOn_ = false;
    bool joinDashes_ = true;
    bool textureSuspended_ = false;
};

}  // namespace partsengine
