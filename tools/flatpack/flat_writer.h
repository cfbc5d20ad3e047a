// Writer of ".flat" animation files: the model of what a file holds, and the
// chunk writer that lays it out for any format version, scrambled or not. Also
// writes raw chunks, so tests and fuzz seeds can hold malformed ones.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace flatpack {

struct SHeader {
    int32_t fps = 30;
    int32_t viewWidth = 640;
    int32_t viewHeight = 480;
    float cameraDistance = 10.0f;
    float viewWidthMetres = 6.4f;
    int32_t partsWidth = 640;
    int32_t partsHeight = 480;
    int32_t version = 15;
};

struct SDrawKey {
    float posX = 0, posY = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    float angleX = 0, angleY = 0, angleZ = 0;
    int32_t addColor[3] = {0, 0, 0};
    int32_t mulColor[3] = {255, 255, 255};
    int32_t alpha = 255;
    int32_t areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
    int32_t blendType = 0;
    int32_t textureFilter = 1;
    int32_t originX = 0, originY = 0;
    int32_t originType = 1;
    bool reverseTB = false;
    bool reverseLR = false;
};

struct SScriptKey {
    int32_t frame = 0;
    // -1 writes no jump entry.
    int32_t jumpFrame = -1;
    bool stop = false;
    std::string label;
    // Written before the closing tag, for readers that must skip them.
    std::vector<int32_t> unknownTags;
};

struct SLayer {
    std::string name;
    std::string objectName;
    int32_t type = 3;
    int32_t startFrame = 0;
    int32_t frameCount = 0;
    // Type 3: one key list per frame. Before version 15 each frame holds
    // exactly one key (the first of its list, or a default key).
    std::vector<std::vector<SDrawKey>> frames;
    // Type 4: frame numbers.
    std::vector<int32_t> soundFrames;
    // Type 5.
    std::vector<SScriptKey> scriptKeys;
};

struct STimeLine {
    // Negative counts are written as given, with no layers.
    int32_t layerCountOverride = 0;
    std::vector<SLayer> layers;
};

struct SStopMotion {
    std::string pictureName;
    int32_t framesPerPicture = 1;
    int32_t loopMode = 0;
};

struct SEmitter {
    std::string objectName;
    int32_t originType = 5;
    int32_t areaShape = 0;
    float areaWidth = 0, areaHeight = 0;
    int32_t particleCount = 0;
    int32_t life = 0;
    float scaleStart = 1, scaleStartRange = 0, scaleEnd = 1, scaleEndRange = 0;
    float scaleXStart = 1, scaleXStartRange = 0, scaleXEnd = 1, scaleXEndRange = 0;
    float scaleYStart = 1, scaleYStartRange = 0, scaleYEnd = 1, scaleYEndRange = 0;
    bool scaleSharedRandom = false;
    int32_t directionMode = 1;
    float directionX = 0, directionY = -1, directionZ = 0;
    float spreadAngle = 0;
    int32_t historyMode = 0;
    int32_t inheritPosition = 2, inheritOrigin = 2;
    // Alpha, rotation, scale, add colour, multiply colour, blend, reverse
    // left and right, reverse top and bottom.
    int32_t inherit[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    float speed = 0, acceleration = 0, easeDistance = 0, easePower = 0, speedSpread = 0;
    bool gravity = false;
    float mass = 0, airResistance = 0;
    bool alignToDirection = false;
    float rotXStart = 0, rotXStartRange = 0, rotXEnd = 0, rotXEndRange = 0;
    float rotYStart = 0, rotYStartRange = 0, rotYEnd = 0, rotYEndRange = 0;
    float rotZStart = 0, rotZStartRange = 0, rotZEnd = 0, rotZEndRange = 0;
    bool rotationSharedRandom = false;
    int32_t fadeIn = 0, fadeOut = 0;
    int32_t blendType = 0;
    int32_t randomSeed = 0;
    int32_t pathType = 0;
    float controlX = 0, controlY = 0, controlZ = 0;
    std::string controlPictureName;
};

struct SLibraryItem {
    std::string name;
    int32_t type = 0;
    // The item's data as stored (before scrambling); see the Make* helpers.
    std::vector<uint8_t> data;
};

struct SAtlasRect {
    std::string name;
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct SAtlas {
    std::vector<uint8_t> picture;
    std::vector<SAtlasRect> rects;
};

// Writes chunks in the order asked. The version of the last header written
// and the scramble state steer every later chunk, as they steer the reader.
class CFlatWriter {
public:
    void Header32(const SHeader& header);
    void Header64(const SHeader& header);
    // Switches scrambling on for what follows.
    void Scramble();
    void MainTimeLine(const STimeLine& timeLine);
    void Library(const std::vector<SLibraryItem>& items);
    void Atlases(const std::vector<SAtlas>& atlases);
    // Any tag and payload, unchanged.
    void RawChunk(const std::string& tag, const std::vector<uint8_t>& payload);
    // A chunk head whose length field says what the caller wants.
    void RawChunkHead(const std::string& tag, int32_t length);

    // The item data of each kind for the current version.
    std::vector<uint8_t> PictureData(const std::vector<uint8_t>& pictureFile, bool mipmap) const;
    std::vector<uint8_t> TimeLineData(const STimeLine& timeLine) const;
    std::vector<uint8_t> StopMotionData(const SStopMotion& motion) const;
    std::vector<uint8_t> EmitterData(const SEmitter& emitter) const;

    int32_t version = 0;
    bool scrambled = false;
    std::vector<uint8_t> bytes;
};

// The timeline record alone, before any packing.
std::vector<uint8_t> TimeLineRecord(const STimeLine& timeLine, int32_t version);
// A record behind its unpacked size, zlib-packed (the form from version 4).
std::vector<uint8_t> PackTimeLineRecord(const std::vector<uint8_t>& record);

}  // namespace flatpack
