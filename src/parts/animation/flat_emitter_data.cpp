/*
 * Reads stop motion and emitter records field by field from a reader the caller has placed at
 * their start. The records carry no field tags, so the order of the reads is the format itself,
 * and the version decides which fields are present. Fields that an older version lacks keep the
 * defaults from the class. After a complete emitter record the inverses are worked out once, ready
 * for play.
 */
#include "parts/animation/flat_emitter_data.h"

#include "base/file_image.h"
#include "parts/animation/flat_format.h"
#include "parts/animation/flat_read.h"

namespace partsengine {

namespace {

// A value with the random spread stored after it from version 1; older files
// have no spread.
bool ReadRanged(fileimage::CFileImageAnalyser& reader, int32_t version, float& value, float& range)
{
    if (!reader.ReadFloat(value)) {
        return false;
    }
    // For an older version this succeeds without touching the range, which stays at the 0 set by
    // the reset.
    return version < kFlatVersionMipmapAndRanges || reader.ReadFloat(range);
}

// The inverses divide as floats: a zero divisor gives an infinity that play
// never uses while the count it belongs to is 0.
float Inverse(float value)
{
    return 1.0f / value;
}

}  // namespace

// The reads are chained, so nothing after a failed one is attempted. A picture length of 0 or less
// ends the parse before the loop mode is read.
bool CFlatStopMotionData::Parse(fileimage::CFileImageAnalyser& reader)
{
    return flatread::ReadTextString(reader, pictureName) && reader.ReadInt(framesPerPicture) &&
           framesPerPicture > 0 && reader.ReadInt(loopMode);
}

// Once a read fails, ok stays false and every later read is skipped. A new field must go in at its
// exact place in the record, behind its version test, or all the fields after it shift.
bool CFlatEmitterData::Parse(fileimage::CFileImageAnalyser& reader, int32_t version)
{
    using namespace flatread;
    *this = CFlatEmitterData();
    bool ok = ReadTextString(reader, objectName);
    // Older records have no origin byte and keep type 5, which the emitter node treats as the
    // centre of the picture.
    if (ok && version >= kFlatVersionMipmapAndRanges) {
        ok = ReadByteValue(reader, originType);
    }
    ok = ok && reader.ReadInt(areaShape) && reader.ReadFloat(areaWidth) && reader.ReadFloat(areaHeight) &&
         reader.ReadInt(particleCount) && reader.ReadInt(life) &&
         ReadRanged(reader, version, scaleStart, scaleStartRange) &&
         ReadRanged(reader, version, scaleEnd, scaleEndRange) &&
         ReadRanged(reader, version, scaleXStart, scaleXStartRange) &&
         ReadRanged(reader, version, scaleXEnd, scaleXEndRange) &&
         ReadRanged(reader, version, scaleYStart, scaleYStartRange) &&
         ReadRanged(reader, version, scaleYEnd, scaleYEndRange);
    if (ok && version >= kFlatVersionSharedRandom) {
        ok = ReadFlag(reader, scaleSharedRandom);
    }
    ok = ok && reader.ReadInt(directionMode) && reader.ReadFloat(directionX) &&
         reader.ReadFloat(directionY) && reader.ReadFloat(directionZ) && reader.ReadFloat(spreadAngle) &&
         reader.ReadInt(historyMode);
    // Without these two fields both settings stay at 2, whereas the eight flags further down
    // default to 0.
    if (ok && version >= kFlatVersionInheritPosition) {
        ok = reader.ReadInt(inheritPosition);
    }
    if (ok && version >= kFlatVersionInheritOrigin) {
        ok = reader.ReadInt(inheritOrigin);
    }
    // The list gives the order in the file, so it must not be rearranged to match some other
    // listing of the flags.
    if (ok && version >= kFlatVersionInherit) {
        for (int32_t* flag : {&inheritAlpha, &inheritRotation, &inheritScale, &inheritAddColor,
                              &inheritMulColor, &inheritBlend, &inheritReverseLR, &inheritReverseTB}) {
            ok = ok && reader.ReadInt(*flag);
        }
    }
    ok = ok && reader.ReadFloat(speed) && reader.ReadFloat(acceleration) && reader.ReadFloat(easeDistance) &&
         reader.ReadFloat(easePower);
    // The same version brought the flags above, this spread and the alignment flag below, but they
    // sit at three separate places in the record.
    if (ok && version >= kFlatVersionInherit) {
        ok = reader.ReadFloat(speedSpread);
    }
    ok = ok && ReadFlag(reader, gravity) && reader.ReadFloat(mass) && reader.ReadFloat(airResistance);
    if (ok && version >= kFlatVersionInherit) {
        ok = ReadFlag(reader, alignToDirection);
    }
    ok = ok && ReadRanged(reader, version, rotXStart, rotXStartRange) &&
         ReadRanged(reader, version, rotXEnd, rotXEndRange) &&
         ReadRanged(reader, version, rotYStart, rotYStartRange) &&
         ReadRanged(reader, version, rotYEnd, rotYEndRange) &&
         ReadRanged(reader, version, rotZStart, rotZStartRange) &&
         ReadRanged(reader, version, rotZEnd, rotZEndRange);
    if (ok && version >= kFlatVersionSharedRandom) {
        ok = ReadFlag(reader, rotationSharedRandom);
    }
    ok = ok && reader.ReadInt(fadeIn) && reader.ReadInt(fadeOut) && ReadByteValue(reader, blendType) &&
         reader.ReadInt(randomSeed) && reader.ReadInt(pathType) && reader.ReadFloat(controlX) &&
         reader.ReadFloat(controlY) && reader.ReadFloat(controlZ) &&
         ReadTextString(reader, controlPictureName);
    // A failed record is left partly filled with its inverses still 0, so the caller has to
    // discard it.
    if (!ok) {
        return false;
    }
    // For example, a life of 40 frames gives 0.025, so an age of 10 times the inverse is a quarter
    // of the life.
    invLife = Inverse(static_cast<float>(life));
    invMass = Inverse(mass);
    invAirResistance = Inverse(airResistance);
    invFadeIn = Inverse(static_cast<float>(fadeIn));
    invFadeOut = Inverse(static_cast<float>(fadeOut));
    return true;
}

}  // namespace partsengine
