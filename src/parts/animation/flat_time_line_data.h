// Timelines of a flat animation: layers with their draw, sound and script keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace fileimage {
class CFileImageAnalyser;
}

namespace partsengine {

class CFlatKeyDataDraw {
public:
    // Read from one draw key record of the given format version.
    bool Parse(fileimage::CFileImageAnalyser& reader, int32_t version);

    std::string name;
    float posX = 0, posY = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    int32_t areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
    float angleX = 0, angleY = 0, angleZ = 0;
    int32_t originX = 0, originY = 0;
    uint8_t originType = 1;
    bool reverseTB = false;
    bool reverseLR = false;
    int32_t mulColor[3] = {255, 255, 255};
    int32_t addColor[3] = {0, 0, 0};
    uint8_t blendType = 0;
    uint8_t textureFilter = 1;
    int32_t alpha = 255;
};

class CFlatKeyDataSound {
public:
    std::string soundName;
};

class CFlatKeyDataScript {
public:
    // Tagged entries up to tag 0; false when the data ends before it.
    bool Parse(fileimage::CFileImageAnalyser& reader);

    int32_t jumpFrame = -1;
    bool stop = false;
    std::string label;
};

class CFlatLayerData {
public:
    bool Parse(fileimage::CFileImageAnalyser& reader, int32_t version);

    // The frame of a script key carrying the label; -1 when none does.
    int32_t FindLabel(const std::string& label) const;
    std::shared_ptr<CFlatKeyDataSound> GetSoundKey(int32_t frame) const;
    std::shared_ptr<CFlatKeyDataScript> GetScriptKey(int32_t frame) const;

    int32_t layerType = 0;
    std::string layerName;
    std::string objectName;
    int32_t startFrame = 0;
    int32_t frameCount = 0;
    std::vector<std::vector<std::unique_ptr<CFlatKeyDataDraw>>> frames;
    std::unordered_map<int32_t, std::shared_ptr<CFlatKeyDataSound>> soundKeys;
    std::unordered_map<int32_t, std::shared_ptr<CFlatKeyDataScript>> scriptKeys;

private:
    void Clear();
    bool ReadFrameKeys(fileimage::CFileImageAnalyser& reader, int32_t version);
    bool ReadSoundKeys(fileimage::CFileImageAnalyser& reader);
    bool ReadScriptKeys(fileimage::CFileImageAnalyser& reader);
};

class CFlatTimeLineData {
public:
    // A timeline record; the layers read so far stay on failure.
    bool Parse(fileimage::CFileImageAnalyser& reader, int32_t version);
    // The main timeline's last layer: the companion sound played at frame 0.
    void AddRootSoundLayer();

    std::vector<std::shared_ptr<CFlatLayerData>> layers;
    int32_t endFrame = -1;
};

}  // namespace partsengine
