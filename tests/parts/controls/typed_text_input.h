// A parts input with a text input that hands out what the test typed and
// records what the text box asks of it: the composition font and point,
// capture and the input method.
#pragma once

#include <cstdint>
#include <string>

#include "parts/core/fake_parts_input.h"

namespace partsengine {

class CTypedInput : public testing::CFakePartsInput, public IPartsTextInput {
public:
    IPartsTextInput* GetTextInput() override { return this; }
    void SetCompositionFont(int32_t height, const std::string&, int32_t) override { fontHeight = height; }
    void SetCompositionPoint(int32_t x, int32_t y) override
    {
        pointX = x;
        pointY = y;
    }
    void StartCapture() override { capturing = true; }
    void StopCapture() override { capturing = false; }
    void OpenIME() override { imeOpen = true; }
    void CloseIME() override { imeOpen = false; }
    std::string GetTypedText() override { return typed; }
    void ClearTypedText() override { typed.clear(); }
    bool IsComposing() override { return false; }
    bool HasCandidates() override { return false; }

    std::string typed;
    int32_t fontHeight = 0;
    int32_t pointX = 0;
    int32_t pointY = 0;
    bool capturing = false;
    bool imeOpen = false;
};

}  // namespace partsengine
