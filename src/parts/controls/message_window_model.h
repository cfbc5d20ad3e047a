// The properties of the message window: its picture, the key-wait mark, the
// message with its area, font and speed, and whether the player has read it.
#pragma once

#include <cstdint>
#include <string>

#include "base/geometry.h"
#include "images/text_surface_property.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace common {
class CEXTreeReader;
}

namespace partsengine {

class CDumpText;

struct SKeyWaitMark {
    std::string cgName;
    std::string flatName;
    int32_t loopStart = 0;
    int32_t loopCount = 0;
    int32_t loopTime = 0;
    int32_t position[3] = {0, 0, 0};
};

class CGUIMessageWindowModel {
public:
    CGUIMessageWindowModel();
    virtual ~CGUIMessageWindowModel() = default;

    // Each marks the change only when a value differs.
    void SetCGName(const std::string& name);
    void SetFlatName(const std::string& name);
    void SetKeyWaitMarkCG(const std::string& name, int32_t start, int32_t count, int32_t time);
    void SetKeyWaitMarkFlatName(const std::string& name);
    void SetTextProperty(const textsurface::CTextSurfaceProperty& font);
    // A message number above 0 asks the read-skip store whether the player
    // has read it; a scenario name asks for its read position.
    void SetMessage(const std::string& text, int32_t number, const std::string& scenario,
                    int32_t scenarioNumber, int32_t position);

    bool Save(fileimage::CFileImageMaker& maker) const;
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);
    void Dump(CDumpText& dump) const;
    bool LoadEX(const common::CEXTreeReader& tree);

    bool IsChanged() const { return changed; }

    bool active = false;
    int32_t inactiveMultiply[3] = {255, 255, 255};
    std::string cgName;
    std::string flatName;
    SKeyWaitMark mark;
    bool markShown = false;
    // The frame of the window's flat the program waits for; like the
    // mark's shown flag, neither dumped nor saved.
    int32_t waitFrame = 0;
    std::string text;
    common::CRect textArea{10, 15, 0, 0};
    uint8_t textPosition = 1;
    textsurface::CTextSurfaceProperty font{0, 26, 255, 255, 255, 0, 0, 0, 0, 0};
    int32_t characterSpeed = 23;
    int32_t characterSpacing = 0;
    int32_t lineSpacing = 3;
    bool alreadyRead = false;
    int32_t messageNumber = -1;
    bool changed = true;
};

}  // namespace partsengine
