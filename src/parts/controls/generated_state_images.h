// The images a control draws for a state that names no flat and no CG: bevelled faces, optionally with
// an arrow or a check mark, recorded as drawing steps on the state slot's construction sprite.
#pragma once

#include <cstdint>

namespace partsengine {

class ILLParts;
class CConstructionSprite;

// Something that fills a state slot of a low-level parts object with drawing steps. The caller has
// made the slot a construction sprite, cleared it and added the surface step; it builds afterwards.
class IAddConstructionPartsProcess {
public:
    virtual ~IAddConstructionPartsProcess() = default;
    virtual void AddProcess(ILLParts& parts, int32_t width, int32_t height, int32_t state) = 0;
    virtual bool IsDirty() const = 0;
};

// Colours derived from the base colour are handed to the steps as computed, outside 0-255 too.
struct SPlainColor {
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;

    bool operator==(const SPlainColor&) const = default;
};

class CGUIPlainCG final : public IAddConstructionPartsProcess {
public:
    // One drawing: the steps for a surface of width x height in the given base colour.
    using Drawing = void (*)(CConstructionSprite& sprite, int32_t width, int32_t height,
                             const SPlainColor& base);

    CGUIPlainCG() = default;
    CGUIPlainCG(Drawing drawing, const SPlainColor& color) : drawing_(drawing), color_(color) {}

    // Clears dirty, then runs the drawing, if any, into the slot's construction sprite. A slot outside
    // 0-3 is left alone.
    void AddProcess(ILLParts& parts, int32_t width, int32_t height, int32_t state) override;
    bool IsDirty() const override { return dirty_; }
    // For the controls that fill in a plain CG record themselves.
    void SetDirty() { dirty_ = true; }

    // Dirty only when the drawing changes.
    void SetDrawing(Drawing drawing);
    Drawing GetDrawing() const { return drawing_; }
    void SetColor(int32_t r, int32_t g, int32_t b) { color_ = {r, g, b}; }
    const SPlainColor& GetColor() const { return color_; }

    // The drawings a control can choose.
    static void DrawUpArrowNormal(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawUpArrowOn(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawUpArrowDown(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawUpArrowDisabled(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawDownArrowNormal(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawDownArrowOn(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawDownArrowDown(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawDownArrowDisabled(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawLeftArrowNormal(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawLeftArrowOn(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawLeftArrowDown(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawLeftArrowDisabled(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawRightArrowNormal(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawRightArrowOn(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawRightArrowDown(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawRightArrowDisabled(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawBevelNormal(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawBevelOn(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawBevelDown(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawBevelOnPressed(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawBevelDisabled(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawCheckNormal(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawCheckOn(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawCheckDown(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void DrawCheckDisabled(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);

    // The pieces the drawings are made of. A gradation over the whole surface and, on a surface of at
    // least 8 x 8, the bevel frame.
    static void AddBevelNormal(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void AddBevelOn(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void AddBevelDown(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void AddBevelOnPressed(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    static void AddBevelDisabled(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& base);
    // One line per row (or column) of the mark; `down` moves it by one pixel right and down. A side
    // above the largest surface the factory makes adds nothing, as no such surface can be drawn on.
    static void AddUpArrow(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& color, bool down);
    static void AddDownArrow(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& color,
                             bool down);
    static void AddLeftArrow(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& color,
                             bool down);
    static void AddRightArrow(CConstructionSprite& s, int32_t w, int32_t h, const SPlainColor& color,
                              bool down);
    static void AddCheckMark(CConstructionSprite& s, int32_t w, int32_t h, bool down);

private:
    bool dirty_ = false;
    Drawing drawing_ = nullptr;
    SPlainColor color_;
};

}  // namespace partsengine
