// Commands 7, 8, 23 and 24: text written character by character, full-width dashes joined into bars.
#include <algorithm>
#include <vector>

#include "base/sjis_literal.h"
#include "images/text_surface_manager.h"
#include "parts/construction/construction_steps.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

namespace {

constexpr char kDash[] = "\x81\x5C";

bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

std::vector<std::string> SplitCharacters(const std::string& text)
{
    std::vector<std::string> characters;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            characters.push_back(text.substr(i, 2));
            ++i;
        } else if (text[i] == '\0') {
            characters.emplace_back();
        } else {
            characters.push_back(text.substr(i, 1));
        }
    }
    return characters;
}

void Put(CSpriteSurface& target, int32_t command, int32_t x, int32_t y, CSpriteSurface& scratch,
         int64_t width, int64_t height)
{
    if (width < 1 || height < 1) {
        return;
    }
    const common::CInterfacePtr<ISurface> source = scratch.GetSurface();
    const int32_t w = static_cast<int32_t>(width);
    const int32_t h = static_cast<int32_t>(height);
    switch (command) {
        case 7:
            target.BlendSurface(x, y, source.Get(), 0, 0, w, h);
            break;
        case 8:
            if (target.HasAlphaMap()) {
                target.CopySurface(x, y, source.Get(), w, h);
            } else {
                target.CopySurfaceColor(x, y, source.Get(), w, h);
            }
            break;
        case 23:
            target.AlphaBlendSurface(x, y, source.Get(), 0, 0, w, h);
            break;
        default:
            target.AlphaPaintSurface(x, y, source.Get(), w, h);
            break;
    }
}

// How much of a character a put at the pen can show along one side: the rest of the target from the pen,
// or all of it while the pen is before its start.
int32_t Shown(int64_t side, int64_t pen)
{
    return static_cast<int32_t>(std::clamp<int64_t>(side - std::max<int64_t>(pen, 0), 0, side));
}

}  // namespace

bool RunTextStep(CSpriteSurface& target, const CConstructionProcess& step)
{
    if (!target.HasEngineSprite()) {
        return false;
    }
    const int64_t surfaceWidth = target.Width();
    const int64_t surfaceHeight = target.Height();
    const int64_t writableWidth = target.WritableWidth();
    const int64_t writableHeight = target.WritableHeight();
    const std::vector<std::string> characters = SplitCharacters(step.text);
    const textsurface::CTextSurfaceProperty& property = step.textProperty;
    const int64_t lineHeight = property.GetDrawHeight();
    const int64_t spacing = step.characterSpacing;
    CSpriteSurface scratch;
    scratch.SetTextProperty(property);
    // The pen moves in 64 bits; a position that leaves int ends the step with its message.
    int64_t x = step.destination[0];
    int64_t y = step.destination[1];
    bool failed = false;
    for (size_t i = 0; i < characters.size() && !failed; ++i) {
        const std::string& character = characters[i];
        if (character == "\n") {
            y += lineHeight + step.lineSpacing;
            x = step.destination[0];
            failed = !construction::FitsInt(y);
            continue;
        }
        if (character == kDash) {
            size_t run = 1;
            while (i + run < characters.size() && characters[i + run] == kDash) {
                ++run;
            }
            int32_t measured = 0;
            if (!textsurface::MeasureTextWidth(property, kDash, measured)) {
                measured = 0;
            }
            const int64_t barWidth = static_cast<int64_t>(run) * (measured + spacing) - spacing;
            if (!construction::FitsInt(barWidth) ||
                !scratch.CreateTextSurface(static_cast<int32_t>(barWidth),
                                           static_cast<int32_t>(lineHeight))) {
                failed = true;
                break;
            }
            const int64_t shown = std::min(barWidth, surfaceWidth - x);
            Put(target, step.command, static_cast<int32_t>(x), static_cast<int32_t>(y), scratch, shown,
                std::min(lineHeight, surfaceHeight - y));
            x += shown + spacing;
            failed = !construction::FitsInt(x);
            i += run - 1;
            continue;
        }
        // A character that renders to nothing takes no room but the spacing.
        int64_t advance = 0;
        int32_t width = 0;
        // A put reads the character from its top-left corner and ends at the target's writable edges, so
        // no more of it than that is made, whatever size the step asks for.
        const common::CInterfacePtr<ISurface> surface = textsurface::GetTextSurface(
            character, property, Shown(writableWidth, x), Shown(writableHeight, y), width);
        if (surface) {
            scratch.SetSurface(surface);
            Put(target, step.command, static_cast<int32_t>(x), static_cast<int32_t>(y), scratch,
                std::min<int64_t>(surface->GetWidth(), surfaceWidth - x),
                std::min<int64_t>(surface->GetHeight(), surfaceHeight - y));
            advance = width;
        }
        x += advance + spacing;
        failed = !construction::FitsInt(x);
    }
    scratch.ReleaseSprite();
    if (failed) {
        construction::ReportFailure(
            "テキスト書き込み"_sj,
            construction::Fields({{"Ｘ"_sj, step.destination[0]}, {"Ｙ"_sj, step.destination[1]}}) +
                " テキスト："_sj + step.text);
        return false;
    }
    return true;
}

}  // namespace partsengine
