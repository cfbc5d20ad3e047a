// Motions: named tables of per-frame transforms and colours from the main
// definitions, played on any part by the time the program passes.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ex_reader.h"
#include "base/interface_ptr.h"

namespace partsengine {

class CGUIComponent;

struct SPartsMotionFrame {
    SPartsMotionFrame() = default;

    // False for a row outside the table; a missing column keeps the field.
    bool Read(int32_t row, IEXTableReader* table);
    // Integer fields blend in float and truncate toward zero; the switch
    // fields (origin type, flips, filters) keep the earlier frame's value.
    static SPartsMotionFrame Lerp(const SPartsMotionFrame& a, const SPartsMotionFrame& b, float fraction);
    static void ApplyTo(const SPartsMotionFrame& frame, CGUIComponent& part);

    float posX = 0, posY = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    float angleX = 0, angleY = 0, angleZ = 0;
    int32_t areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
    int32_t originX = 0, originY = 0;
    int32_t originType = 1;
    int32_t reverseTB = 0, reverseLR = 0;
    int32_t mulColorR = 255, mulColorG = 255, mulColorB = 255;
    int32_t addColorR = 0, addColorG = 0, addColorB = 0;
    int32_t drawFilterType = 0;
    int32_t textureFilterType = 1;
    int32_t alpha = 255;
};

class CPartsMotionData {
public:
    // Rows must be numbered from 0 or more, each one above the last.
    bool Load(IEXTableReader* table);
    // The frame at the time, blended with the next row by the fractional
    // part of the time in frames. A rate below 0 acts as 0; a time whose
    // position leaves the int32 range shows the nearest end unblended.
    void Evaluate(int32_t time, int32_t rate, CGUIComponent& part) const;

    int32_t GetFirstFrame() const { return firstFrame_; }
    int32_t GetFrameCount() const { return static_cast<int32_t>(frames_.size()); }
    const std::vector<SPartsMotionFrame>& Frames() const { return frames_; }

private:
    int32_t firstFrame_ = 0;
    std::vector<SPartsMotionFrame> frames_;
};

class CPartsMotionManager {
public:
    CPartsMotionManager();

    // Reads "Ｅ＿パーツモーション" of the main definitions; false without them
    // or at the first motion that does not read.
    bool Load();
    bool Load(const common::CInterfacePtr<IEXReader>& definitions);
    const CPartsMotionData* Find(const std::string& name) const;
    size_t GetCount() const { return motions_.size(); }

private:
    std::unordered_map<std::string, CPartsMotionData> motions_;
};

// The engine's motions; null before the engine is made.
CPartsMotionManager* GetPartsMotionManager();
// Function 204: nothing without a valid number or a motion of the name.
void PlayPartsMotionOnParts(int32_t number, const std::string& name, int32_t time, int32_t rate);
// Functions 205 and 206: 0 for a name without motion.
int32_t GetPartsMotionBeginFrame(const std::string& name);
int32_t GetPartsMotionEndFrame(const std::string& name);

}  // namespace partsengine
