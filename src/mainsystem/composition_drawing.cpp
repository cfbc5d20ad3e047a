#include "mainsystem/composition_drawing.h"

#include <algorithm>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "platform/font_face.h"

namespace mainwindow {

namespace {

// Face names the font has no stand-in for are drawn in this one.
constexpr auto& kFallbackFace = "ＭＳ ゴシック"_sj;
// Weights from this one up are drawn bold.
constexpr int kBoldWeight = 600;
// The widest composition drawn, in pixels.
constexpr int kMaxWidth = 8192;

// Byte offsets of each character start and of the end.
std::vector<std::size_t> CharacterStarts(const std::string& text)
{
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    while (at < text.size()) {
        starts.push_back(at);
        at += common::IsSJISLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
    }
    starts.push_back(text.size());
    return starts;
}

}  // namespace

CCompositionDrawing::CCompositionDrawing(const CInputString& input) : input_(input) {}

CCompositionDrawing::~CCompositionDrawing() = default;

const std::vector<SOverlayBox>& CCompositionDrawing::Boxes()
{
    SLook look;
    look.composition = input_.GetComposition();
    if (look.composition.text.empty()) {
        boxes_.clear();
        built_ = {};
        return boxes_;
    }
    look.font = input_.GetCompositionFont();
    look.lineHeight = std::min(input_.GetLineHeight(), kMaxLineHeight);
    // Without a position the composition starts at the client's corner. A
    // point far off the client stays off it, with room for the line's width.
    input_.GetCompositionPoint(look.x, look.y);
    look.x = std::clamp(look.x, -kFarPoint, kFarPoint);
    look.y = std::clamp(look.y, -kFarPoint, kFarPoint);
    if (!(look == built_)) {
        Build(look);
        built_ = look;
    }
    return boxes_;
}

platform::CFontFace* CCompositionDrawing::FaceFor(const SCompositionFont& font, int lineHeight)
{
    // The line is drawn across, so a vertical face name draws its upright face.
    std::string name = input_.HasCompositionFont() ? font.face : std::string(kFallbackFace);
    if (!name.empty() && name[0] == '@') {
        name.erase(0, 1);
    }
    if (face_ && name == faceName_) {
        if (face_->GetEmPixels() != lineHeight) {
            face_->SetEmPixels(lineHeight);
        }
        return face_.get();
    }
    faceName_ = name;
    face_ = platform::CFontFace::Create(name, lineHeight);
    if (!face_) {
        face_ = platform::CFontFace::Create(kFallbackFace, lineHeight);
    }
    return face_.get();
}

void CCompositionDrawing::Build(const SLook& look)
{
    boxes_.clear();
    const SComposition& composition = look.composition;
    const int height = std::max(look.lineHeight, 1);
    platform::CFontFace* face = FaceFor(look.font, height);
    const bool bold = look.font.weight >= kBoldWeight;

    const std::vector<std::size_t> starts = CharacterStarts(composition.text);
    const int characters = static_cast<int>(starts.size()) - 1;
    // The pen position before each character and after the last.
    std::vector<int> pen(starts.size(), 0);
    if (face != nullptr) {
        for (std::size_t i = 1; i < starts.size(); ++i) {
            pen[i] = std::min(face->MeasureAdvance(composition.text.substr(0, starts[i])), kMaxWidth);
        }
    }
    const int width = pen.back() + (bold ? 1 : 0);
    const auto at = [&](int character) {
        return pen[static_cast<std::size_t>(std::clamp(character, 0, characters))];
    };
    const int x = look.x;
    const int y = look.y;

    // The cursor may stand after the last character, one pixel wide.
    boxes_.push_back({x, y, x + width + 1, y + height + 2, kBackground});
    const int segmentLeft = at(composition.segmentStart);
    const int segmentRight = composition.segmentLength > 0
                                 ? at(composition.segmentStart + composition.segmentLength)
                                 : segmentLeft;
    if (segmentRight > segmentLeft) {
        boxes_.push_back({x + segmentLeft, y, x + segmentRight, y + height, kSegment});
    }

    if (face != nullptr && width > 0) {
        std::vector<uint8_t> bits(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        face->Draw(composition.text, bits.data(), width, width, height);
        for (int row = 0; row < height; ++row) {
            uint8_t* line = bits.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
            if (bold) {
                // Bold doubles each stroke one pixel to the right.
                for (int column = width - 1; column > 0; --column) {
                    line[column] = static_cast<uint8_t>(line[column] | line[column - 1]);
                }
            }
            int column = 0;
            while (column < width) {
                if (line[column] == 0) {
                    ++column;
                    continue;
                }
                // A run of ink, cut where the segment's mark begins and ends.
                const bool inSegment = column >= segmentLeft && column < segmentRight;
                const int limit = inSegment ? segmentRight : (column < segmentLeft ? segmentLeft : width);
                int end = column;
                while (end < width && end < limit && line[end] != 0) {
                    ++end;
                }
                boxes_.push_back({x + column, y + row, x + end, y + row + 1, inSegment ? kSegmentInk : kInk});
                column = end;
            }
        }
    }

    boxes_.push_back({x, y + height, x + width, y + height + 1, kInk});
    if (segmentRight > segmentLeft) {
        boxes_.push_back({x + segmentLeft, y + height, x + segmentRight, y + height + 2, kInk});
    }
    const int cursor = at(composition.cursor);
    boxes_.push_back({x + cursor, y, x + cursor + 1, y + height, kInk});
}

}  // namespace mainwindow
