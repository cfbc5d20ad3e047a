// The values every part has, whatever its type, with their save-data form and
// their text dump.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parts/core/projection.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace common {
class CEXTreeReader;
}

namespace partsengine {

// Written with every parts save; the oldest save data still read.
inline constexpr int32_t kPartsSaveVersion = 45;
inline constexpr int32_t kPartsOldestSaveVersion = 34;

// Comments are kept only while the engine runs in development mode.
void SetPartsDevelopmentMode(bool on);
bool IsPartsDevelopmentMode();

class CGUIModel {
public:
    CGUIModel();
    virtual ~CGUIModel() = default;

    void SetAddColor(int32_t r, int32_t g, int32_t b);
    void SetMultiplyColor(int32_t r, int32_t g, int32_t b);
    void AppendChildNumber(int32_t number);
    void RemoveChildNumber(int32_t number);
    void MoveChildNumber(int32_t number, int32_t index);
    void SetComment(const std::string& text);

    bool Save(fileimage::CFileImageMaker& maker) const;
    // False at the first field that runs past the end; the fields read before
    // it keep their new values, so callers load into a scratch model.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
    bool Dump(const std::string& indent, std::string& out,
              const std::function<std::string(int32_t)>& nameOf) const;
    // A missing key reads as 0 (false), except the speed-up flag, which stays
    // on; links come as part names.
    bool LoadEX(const common::CEXTreeReader& tree,
                const std::function<int32_t(const std::string&)>& numberOf);

    int32_t valueA = -1;
    int32_t valueB = -1;
    bool enabled = true;
    bool saveFlag = true;
    bool stateLock = false;
    float posX = 0, posY = 0;
    int32_t z = 0;
    int32_t originX = 0, originY = 0;
    uint8_t originMode = 1;
    bool flipVertical = false;
    bool flipHorizontal = false;
    bool shown = true;
    bool shownInEditor = true;
    bool followsMessageWindowShown = false;
    bool followsMessageWindowEffect = false;
    int32_t alpha = 255;
    float alphaRate = 0;
    int32_t add[3] = {0, 0, 0};
    bool subtractMode = false;
    int32_t multiply[3] = {255, 255, 255};
    uint8_t drawFilter = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    float rotation[3] = {0, 0, 0};
    int32_t displayArea[4] = {0, 0, 0, 0};
    bool clipOn = false;
    int32_t clip[4] = {0, 0, 0, 0};
    int32_t margin[4] = {0, 0, 0, 0};
    int32_t alphaClipper = 0;
    int32_t followsOnCursor = 0;
    int32_t followsScrollX = 0;
    int32_t followsScrollY = 0;
    int32_t followsScrollAlpha = 0;
    int32_t followsCheckBox = 0;
    uint8_t textureFiltering = 1;
    uint8_t textureAddressing = 0;
    bool mipmap = false;
    int32_t parentNumber = 0;
    std::vector<int32_t> children;
    CProjection projection;
    bool clickAllowed = false;
    bool onCursorTransparent = false;
    bool drag = false;
    uint8_t swipe = 0;
    bool updateGazePoint = false;
    bool anchor[4] = {false, false, false, false};  // top, bottom, left, right
    bool pixelHitTest = false;
    std::string soundNames[4];
    bool positionAsRate = false;
    uint8_t updateLock = 0;
    bool wheelEnabled = false;
    std::string comment;
    bool textureSuspend = false;
    bool speedUpEnabled = true;
};

// Display names of the parts types 0-28; a name not among them is type 29.
inline constexpr int32_t kPartsTypeCount = 29;
std::vector<std::string> MakePartsTypeNames();
std::string GetPartsTypeName(int32_t type);
int32_t GetPartsTypeByName(const std::string& name);
// Older definition data numbered the low-level part and the sprite kinds from 10.
int32_t ConvertOldPartsType(int32_t stored);

}  // namespace partsengine
