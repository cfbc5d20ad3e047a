// The library records of a flat animation that are read as records: stop
// motions (numbered picture sequences) and particle emitters.
#pragma once

#include <cstdint>
#include <string>

namespace fileimage {
class CFileImageAnalyser;
}

namespace partsengine {

class CFlatStopMotionData {
public:
    // False when the record is short or a picture would last no frame.
    bool Parse(fileimage::CFileImageAnalyser& reader);

    std::string pictureName;
    int32_t framesPerPicture = 1;
    // 0 clamp, 1 loop, 2 ping-pong, 3 single picture.
    int32_t loopMode = 0;
};

class CFlatEmitterData {
public:
    // Resets every field, then reads the record of the given format version.
    bool Parse(fileimage::CFileImageAnalyser& reader, int32_t version);

    std::string objectName;
    uint8_t originType = 5;
    int32_t areaShape = 0;
    float areaWidth = 0, areaHeight = 0;
    int32_t particleCount = 0;
    int32_t life = 0;
    float invLife = 0;
    float scaleStart = 0, scaleStartRange = 0, scaleEnd = 0, scaleEndRange = 0;
    float scaleXStart = 0, scaleXStartRange = 0, scaleXEnd = 0, scaleXEndRange = 0;
    float scaleYStart = 0, scaleYStartRange = 0, scaleYEnd = 0, scaleYEndRange = 0;
    bool scaleSharedRandom = false;
    int32_t directionMode = 0;
    float directionX = 0, directionY = 0, directionZ = 0;
    float spreadAngle = 0;
    int32_t historyMode = 0;
    int32_t inheritPosition = 2, inheritOrigin = 2;
    int32_t inheritAlpha = 0, inheritRotation = 0, inheritScale = 0, inheritAddColor = 0;
    int32_t inheritMulColor = 0, inheritBlend = 0, inheritReverseLR = 0, inheritReverseTB = 0;
    float speed = 0;
    float acceleration = 0;
    float easeDistance = 0, easePower = 0;
    float speedSpread = 0;
    bool gravity = false;
    float mass = 0, invMass = 0;
    float airResistance = 0, invAirResistance = 0;
    bool alignToDirection = false;
    float rotXStart = 0, rotXStartRange = 0, rotXEnd = 0, rotXEndRange = 0;
    float rotYStart = 0, rotYStartRange = 0, rotYEnd = 0, rotYEndRange = 0;
    float rotZStart = 0, rotZStartRange = 0, rotZEnd = 0, rotZEndRange = 0;
    bool rotationSharedRandom = false;
    int32_t fadeIn = 0;
    float invFadeIn = 0;
    int32_t fadeOut = 0;
    float invFadeOut = 0;
    uint8_t blendType = 0;
    int32_t randomSeed = 0;
    int32_t pathType = 0;
    float controlX = 0, controlY = 0, controlZ = 0;
    std::string controlPictureName;
};

}  // namespace partsengine
