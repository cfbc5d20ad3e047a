/*
 * Builds animation files in memory, parses them, and checks the loaded values, the name lookups
 * and the refusal of malformed input. A CFlatWriter appends chunks to its bytes and carries the
 * version and scrambling state that later chunks are written under, so the header or "ELNA" has to
 * be written before the records it should affect. The fixture's Parse turns those bytes into a
 * CFlatData result that tests false when parsing fails. Expected values come either from the
 * fields handed to the writer or from the defaults of the version under test. Raw chunks bypass
 * the writer's record building where a test needs lengths or counts that contradict the data.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/zlib_compressor.h"
#include "flat_test_support.h"
#include "parts/animation/flat_format.h"

namespace {

using flatpack::CFlatWriter;
using flattest::Bytes;
using flattest::FlatReaderTest;
using flattest::Header;
using flattest::Item;
using partsengine::CFlatData;

// Packs integers back to back, four bytes apiece, so a test can spell out a record field by field,
// including counts and lengths that the data does not back up.
Bytes Ints(std::initializer_list<int32_t> values)
{
    fileimage::CFileImageMaker out;
    for (int32_t v : values) {
        out.WriteInt(v);
    }
    return out.bytes;
}

TEST_F(FlatReaderTest, EmptyOrUnknownDataAndHeaderLengths)
{
    CFlatData data;
    // A null pointer is refused even with a nonzero length, and the next check refuses a valid
    // pointer with length zero.
    EXPECT_FALSE(data.Parse(nullptr, 10));
    const uint8_t one = 0;
    EXPECT_FALSE(data.Parse(&one, 0));

    CFlatWriter other;
    // Unknown tags are skipped by their stated length, and a zero-length chunk is legal. With no
    // header the parse still succeeds: the version stays 0 and there is no main timeline.
    other.RawChunk("ABCD", {1, 2, 3, 4});
    other.RawChunk("ZERO", {});
    auto parsed = Parse(other.bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->version, 0);
    EXPECT_FALSE(parsed->mainTimeLine);

    // A header of a length the format does not know is skipped whole.
    CFlatWriter odd;
    // A header payload is 32 or 64 bytes, so 48 matches neither. Filling it with sevens means that
    // reading any of it as a header would leave nonzero fields, which the zero checks would catch.
    odd.RawChunk("FLAT", Bytes(48, 7));
    parsed = Parse(odd.bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->fps, 0);
    EXPECT_EQ(parsed->viewWidth, 0);

    CFlatWriter negative;
    // A negative length fails the file even under an unknown tag, because the reader cannot tell
    // where the next chunk would start.
    negative.RawChunkHead("ABCD", -4);
    EXPECT_FALSE(Parse(negative.bytes));
}

TEST_F(FlatReaderTest, HeadersAndDerivedScales)
{
    flatpack::SHeader header;
    header.fps = 25;
    header.viewWidth = 800;
    header.viewHeight = 600;
    header.cameraDistance = 3.5f;
    header.viewWidthMetres = 4.0f;
    header.partsWidth = 320;
    header.partsHeight = 200;
    // Both header sizes must yield the same fields. Version 7 is below the scrambling threshold of
    // 12, so even the 64-byte form leaves scrambling off.
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        header.version = 7;
        CFlatWriter writer;
        wide ? writer.Header64(header) : writer.Header32(header);
        auto parsed = Parse(writer.bytes);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->version, 7);
        EXPECT_EQ(parsed->fps, 25);
        EXPECT_EQ(parsed->viewWidth, 800);
        EXPECT_EQ(parsed->viewHeight, 600);
        EXPECT_EQ(parsed->cameraDistance, 3.5f);
        EXPECT_EQ(parsed->viewWidthMetres, 4.0f);
        EXPECT_EQ(parsed->partsWidth, 320);
        EXPECT_EQ(parsed->partsHeight, 200);
        // The scales are derived, not stored: 1 / 25 seconds per frame, 800 pixels / 4 metres =
        // 200 pixels per metre, and the reciprocal 1 / 200 = 0.005 metres per pixel.
        EXPECT_EQ(parsed->secondsPerFrame, 1.0f / 25.0f);
        EXPECT_EQ(parsed->pixelsPerMetre, 200.0f);
        EXPECT_EQ(parsed->metresPerPixel, 0.005f);
        EXPECT_FALSE(parsed->scrambled);
    }
}

// What each header and chunk order does to scrambling: the 64-byte header of
// version 12 and "ELNA" switch it on for what follows; the 32-byte header never.
TEST_F(FlatReaderTest, ScramblingFollowsTheChunksBeforeIt)
{
    struct Case {
        const char* name;
        // Runs on a fresh writer ahead of the library chunk, so it alone decides whether the item
        // after it is scrambled.
        std::function<void(CFlatWriter&)> before;
        bool scrambledInFile;
    };
    const std::vector<Case> cases = {
        {"header32 v15", [](CFlatWriter& w) { w.Header32(Header(15)); }, false},
        {"header64 v11", [](CFlatWriter& w) { w.Header64(Header(11)); }, false},
        {"header64 v12", [](CFlatWriter& w) { w.Header64(Header(12)); }, true},
        {"ELNA", [](CFlatWriter& w) { w.Scramble(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFlatWriter writer;
        c.before(writer);
        // Checks the writer's own state first; otherwise a writer that failed to scramble would
        // produce a plain file and the read-back would prove nothing about scrambling.
        EXPECT_EQ(writer.scrambled, c.scrambledInFile);
        flatpack::SStopMotion motion{"pic", 2, 1};
        writer.Library({Item("名前/a"_sj, partsengine::kFlatItemStopMotion, writer.StopMotionData(motion))});
        auto parsed = Parse(writer.bytes);
        ASSERT_TRUE(parsed);
        auto found = parsed->GetStopMotion("名前/a"_sj);
        EXPECT_FALSE(found);  // stored with '/', found by no lookup
        // Counting in the map directly shows that the item was read and its name unscrambled
        // correctly, so the failed lookup above comes from how lookups treat '/', not from a lost
        // item.
        EXPECT_EQ(parsed->stopMotions.count("名前/a"_sj), 1u);
    }
}

TEST_F(FlatReaderTest, ScrambledNamesAndRecordsReadBack)
{
    // The first pass has scrambling on from the version 13 header onwards. The second uses version
    // 9, where the header leaves it off, and turns it on between two library chunks, so one file
    // holds both kinds.
    for (bool elna : {false, true}) {
        CFlatWriter writer;
        writer.Header64(Header(elna ? 9 : 13));
        // Items before "ELNA" stay plain, items after it are scrambled.
        writer.Library({Item("plain", partsengine::kFlatItemSound, {1, 2, 3})});
        if (elna) {
            writer.Scramble();
        }
        flatpack::SEmitter emitter;
        emitter.objectName = "spark";
        emitter.life = 12;
        writer.Library(
            {Item("エミッタ"_sj, partsengine::kFlatItemEmitter, writer.EmitterData(emitter)),
             Item("motion", partsengine::kFlatItemStopMotion, writer.StopMotionData({"p", 3, 2}))});
        // Atlas chunks come under the same scrambling state as library items, so the rectangle's
        // name and coordinates have to survive it too.
        writer.Atlases({{flattest::PNG(8, 8), {{"rect", 1, 2, 3, 4}}}});
        auto parsed = Parse(writer.bytes);
        ASSERT_TRUE(parsed) << elna;
        EXPECT_TRUE(parsed->GetSound("plain"));
        auto read = parsed->GetEmitter("エミッタ"_sj);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->objectName, "spark");
        EXPECT_EQ(read->life, 12);
        auto motion = parsed->GetStopMotion("motion");
        ASSERT_TRUE(motion);
        EXPECT_EQ(motion->framesPerPicture, 3);
        EXPECT_EQ(motion->loopMode, 2);
        common::CRect rect;
        ASSERT_TRUE(parsed->GetAtlasRect("rect", rect));
        EXPECT_EQ(rect, common::CRect(1, 2, 3, 4));
    }
}

// Every field of a draw key and of an emitter, in each format version: fields a
// version does not carry read as their defaults.
TEST_F(FlatReaderTest, VersionMatrix)
{
    // Runs through versions 0 to 15 with identical input. The writer leaves out what a version
    // lacks, so the conditional expectations below double as a table of when each field appeared
    // and what replaces it before that.
    for (int32_t version = 0; version <= 15; ++version) {
        SCOPED_TRACE(version);
        flatpack::SDrawKey key;
        key.posX = 12.5f;
        key.posY = -3.25f;
        key.scaleX = 1.5f;
        key.scaleY = 0.5f;
        key.angleX = 10;
        key.angleY = 20;
        key.angleZ = 30;
        key.addColor[0] = 1;
        key.addColor[1] = 2;
        key.addColor[2] = 3;
        key.mulColor[0] = 4;
        key.mulColor[1] = 5;
        key.mulColor[2] = 6;
        key.alpha = 128;
        key.areaX = 7;
        key.areaY = 8;
        key.areaWidth = 9;
        key.areaHeight = 10;
        // 0x102 has a bit set above the low byte. The reader is expected to return 2, the low
        // byte, in every version.
        key.blendType = 0x102;
        key.textureFilter = 0;
        key.originX = 11;
        key.originY = 12;
        key.originType = 7;
        key.reverseTB = true;
        key.reverseLR = true;
        // Differs from the first key in alpha alone, so the checks can tell which of the two keys
        // was read.
        flatpack::SDrawKey second = key;
        second.alpha = 64;

        CFlatWriter writer;
        writer.Header32(Header(version));
        flatpack::STimeLine timeLine;
        // Starts at frame 4 with two frames, the first holding two keys and the second none. The
        // last frame is therefore 4 + 2 - 1 = 5, which is the end frame expected below.
        timeLine.layers.push_back(flattest::DrawLayer("layer", "pic", 4, {{key, second}, {}}));
        writer.MainTimeLine(timeLine);

        flatpack::SEmitter e;
        e.objectName = "obj";
        e.originType = 3;
        e.areaShape = 2;
        e.particleCount = 50;
        e.life = 10;
        e.scaleStart = 2;
        e.scaleStartRange = 0.5f;
        e.scaleSharedRandom = true;
        e.directionMode = 4;
        e.spreadAngle = 45;
        e.historyMode = 1;
        e.inheritPosition = 1;
        e.inheritOrigin = 0;
        // The array slots map to named fields on the reading side: index 0 arrives as inheritAlpha
        // and index 7 as inheritReverseTB.
        e.inherit[0] = 1;
        e.inherit[7] = 2;
        e.speed = 3;
        e.speedSpread = 20;
        e.gravity = true;
        e.mass = 2;
        e.airResistance = 4;
        e.alignToDirection = true;
        e.rotZEnd = 90;
        e.rotZEndRange = 10;
        e.rotationSharedRandom = true;
        e.fadeIn = 4;
        e.fadeOut = 0;
        e.blendType = 1;
        e.randomSeed = 77;
        e.pathType = 2;
        e.controlX = 1.5f;
        e.controlPictureName = "mask";
        // EmitterData and PictureData take no version argument and follow the writer's, so these
        // calls must come after the header is written.
        writer.Library(
            {Item("emitter", partsengine::kFlatItemEmitter, writer.EmitterData(e)),
             Item("pic", partsengine::kFlatItemPicture, writer.PictureData(flattest::PNG(4, 2), true))});

        auto parsed = Parse(writer.bytes);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->version, version);
        ASSERT_TRUE(parsed->mainTimeLine);
        // The drawn layer plus the root sound layer that the reader appends to the main timeline.
        ASSERT_EQ(parsed->mainTimeLine->layers.size(), 2u);
        EXPECT_EQ(parsed->mainTimeLine->endFrame, 5);
        const auto& layer = *parsed->mainTimeLine->layers[0];
        ASSERT_EQ(layer.frames.size(), 2u);
        // Version 15 introduced a key count per frame. Older versions hold exactly one key a
        // frame, so the second key of frame 0 is lost there.
        const bool counted = version >= 15;
        ASSERT_EQ(layer.frames[0].size(), counted ? 2u : 1u);
        // Before key counts each frame holds one key, the writer's default for an empty list.
        ASSERT_EQ(layer.frames[1].size(), counted ? 0u : 1u);
        const auto& k = *layer.frames[0][0];
        // Before version 5 positions are whole numbers, cut towards zero: 12.5 becomes 12 and
        // -3.25 becomes -3, where rounding down would give -4.
        EXPECT_EQ(k.posX, version >= 5 ? 12.5f : 12.0f);
        EXPECT_EQ(k.posY, version >= 5 ? -3.25f : -3.0f);
        EXPECT_EQ(k.scaleX, 1.5f);
        EXPECT_EQ(k.angleZ, 30);
        EXPECT_EQ(k.addColor[2], 3);
        EXPECT_EQ(k.mulColor[0], 4);
        EXPECT_EQ(k.alpha, 128);
        EXPECT_EQ(k.areaHeight, 10);
        EXPECT_EQ(k.blendType, 2);
        // The texture filter arrives with version 9 and defaults to 1. The test writes 0 so that a
        // stored value cannot be mistaken for the default.
        EXPECT_EQ(k.textureFilter, version >= 9 ? 0 : 1);
        EXPECT_EQ(k.originY, 12);
        EXPECT_EQ(k.originType, version >= 8 ? 7 : 1);
        EXPECT_TRUE(k.reverseTB);
        EXPECT_TRUE(k.reverseLR);
        if (counted) {
            EXPECT_EQ(layer.frames[0][1]->alpha, 64);
        }

        auto emitter = parsed->GetEmitter("emitter");
        ASSERT_TRUE(emitter);
        EXPECT_EQ(emitter->objectName, "obj");
        // Defaults are not all zero: a missing emitter origin type reads as 5, and the missing
        // inheritPosition and inheritOrigin below read as 2.
        EXPECT_EQ(emitter->originType, version >= 1 ? 3 : 5);
        EXPECT_EQ(emitter->particleCount, 50);
        // The reader stores reciprocals of some fields: life 10 gives 0.1, mass 2 gives 0.5, and
        // air resistance 4 and fade-in 4 give 0.25.
        EXPECT_EQ(emitter->invLife, 0.1f);
        EXPECT_EQ(emitter->scaleStart, 2);
        EXPECT_EQ(emitter->scaleStartRange, version >= 1 ? 0.5f : 0.0f);
        EXPECT_EQ(emitter->scaleSharedRandom, version >= 6);
        EXPECT_EQ(emitter->directionMode, 4);
        EXPECT_EQ(emitter->spreadAngle, 45);
        EXPECT_EQ(emitter->inheritPosition, version >= 3 ? 1 : 2);
        EXPECT_EQ(emitter->inheritOrigin, version >= 10 ? 0 : 2);
        EXPECT_EQ(emitter->inheritAlpha, version >= 2 ? 1 : 0);
        EXPECT_EQ(emitter->inheritReverseTB, version >= 2 ? 2 : 0);
        EXPECT_EQ(emitter->speed, 3);
        EXPECT_EQ(emitter->speedSpread, version >= 2 ? 20.0f : 0.0f);
        EXPECT_TRUE(emitter->gravity);
        EXPECT_EQ(emitter->invMass, 0.5f);
        EXPECT_EQ(emitter->invAirResistance, 0.25f);
        EXPECT_EQ(emitter->alignToDirection, version >= 2);
        EXPECT_EQ(emitter->rotZEnd, 90);
        EXPECT_EQ(emitter->rotZEndRange, version >= 1 ? 10.0f : 0.0f);
        EXPECT_EQ(emitter->rotationSharedRandom, version >= 6);
        EXPECT_EQ(emitter->invFadeIn, 0.25f);
        EXPECT_EQ(emitter->blendType, 1);
        EXPECT_EQ(emitter->randomSeed, 77);
        EXPECT_EQ(emitter->pathType, 2);
        EXPECT_EQ(emitter->controlX, 1.5f);
        EXPECT_EQ(emitter->controlPictureName, "mask");

        auto picture = parsed->GetPicture("pic");
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetWidth(), 4);
        // The picture was written with its mipmap flag set, but version 0 has no room for the flag
        // and reads as not mipmapped.
        EXPECT_EQ(parsed->IsMipmapped(picture.Get()), version >= 1);
    }
}

TEST_F(FlatReaderTest, DrawKeyRecordSizes)
{
    // The sizes mark where the draw key grew: four bytes at version 8, for the origin type, and
    // four more at version 9, for the texture filter. Version 14 confirms that it stays at 100 up
    // to the key counts of version 15.
    for (auto [version, size] : {std::pair{7, 92}, {8, 96}, {9, 100}, {14, 100}}) {
        SCOPED_TRACE(version);
        flatpack::STimeLine timeLine;
        timeLine.layers.push_back(flattest::DrawLayer("l", "o", 0, {{flatpack::SDrawKey()}}));
        const Bytes record = flatpack::TimeLineRecord(timeLine, version);
        // Layer count, two names of one byte with padding, type, start, count.
        ASSERT_EQ(record.size(), 4u + 8u + 8u + 12u + static_cast<size_t>(size));
        // The whole key is required: one byte less fails.
        Bytes shortRecord(record.begin(), record.end() - 1);
        for (bool complete : {false, true}) {
            CFlatWriter writer;
            writer.Header32(Header(version));
            // The record is shortened before packing, so the compressed stream matches its stated
            // size and the failure comes from the incomplete key, not from decompression.
            writer.RawChunk("MTLC", flatpack::PackTimeLineRecord(complete ? record : shortRecord));
            EXPECT_EQ(static_cast<bool>(Parse(writer.bytes)), complete);
        }
    }
}

TEST_F(FlatReaderTest, LayerKeysOfEachType)
{
    CFlatWriter writer;
    writer.Header32(Header(15));
    flatpack::STimeLine timeLine;
    flatpack::SLayer sound;
    sound.name = "se";
    sound.objectName = "bang";
    sound.type = 4;
    sound.startFrame = 2;
    sound.frameCount = 10;
    // Sound keys are looked up by the same numbers that are stored here. The layer's start frame
    // of 2 is not added, so frames 3 and 9 answer below.
    sound.soundFrames = {3, 9};
    flatpack::SLayer script;
    script.name = "script";
    script.type = 5;
    script.frameCount = 20;
    // Two keys: frame 5 jumps to frame 12 and carries the label "loop", and frame 19 stops without
    // a jump, which reads back as a jump frame of -1.
    script.scriptKeys = {{5, 12, false, "loop", {7}}, {19, -1, true, "", {}}};
    flatpack::SLayer other;
    other.name = "folder";
    other.type = 1;
    other.startFrame = 30;
    other.frameCount = 3;
    // The layers end at frames 11 (2 + 10 - 1), 19 (0 + 20 - 1) and 32 (30 + 3 - 1). The timeline
    // takes the largest, even though it belongs to a layer that has no keys.
    timeLine.layers = {sound, script, other};
    writer.MainTimeLine(timeLine);
    auto parsed = Parse(writer.bytes);
    ASSERT_TRUE(parsed);
    const auto& layers = parsed->mainTimeLine->layers;
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(parsed->mainTimeLine->endFrame, 32);
    EXPECT_TRUE(layers[0]->GetSoundKey(3));
    EXPECT_TRUE(layers[0]->GetSoundKey(9));
    EXPECT_FALSE(layers[0]->GetSoundKey(4));
    EXPECT_EQ(layers[0]->objectName, "bang");
    auto jump = layers[1]->GetScriptKey(5);
    ASSERT_TRUE(jump);
    EXPECT_EQ(jump->jumpFrame, 12);
    EXPECT_FALSE(jump->stop);
    EXPECT_EQ(jump->label, "loop");
    auto stop = layers[1]->GetScriptKey(19);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->jumpFrame, -1);
    EXPECT_TRUE(stop->stop);
    // A script key at frame 5 must not answer as a sound key; the two kinds are looked up
    // separately.
    EXPECT_FALSE(layers[1]->GetSoundKey(5));
    EXPECT_EQ(parsed->FindLabelFrame("loop"), 5);
    // An empty label matches nothing, even though the key at frame 19 was written with one.
    EXPECT_EQ(parsed->FindLabelFrame(""), -1);
    // The root sound layer closes the main timeline.
    EXPECT_EQ(layers[3]->layerName, "ルートサウンドレイヤ"_sj);
    EXPECT_EQ(layers[3]->layerType, 4);
    EXPECT_TRUE(layers[3]->GetSoundKey(0));
}

TEST_F(FlatReaderTest, EmptyTimeLinesAndEmptyKeyFrames)
{
    CFlatWriter writer;
    writer.Header32(Header(15));
    flatpack::STimeLine empty;
    // A negative layer count reads as an empty timeline and not as an error. The main timeline
    // still exists, with nothing but its root sound layer and an end frame of 0.
    empty.layerCountOverride = -1;
    writer.MainTimeLine(empty);
    flatpack::STimeLine nested;
    // An empty frame comes before a filled one, so the test also shows that a key count of zero
    // moves the reader on to the next frame correctly.
    nested.layers.push_back(flattest::DrawLayer("l", "o", 0, {{}, {flatpack::SDrawKey()}}));
    writer.Library({Item("nested", partsengine::kFlatItemTimeLine, writer.TimeLineData(nested))});
    auto parsed = Parse(writer.bytes);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->mainTimeLine->layers.size(), 1u);
    EXPECT_EQ(parsed->mainTimeLine->endFrame, 0);
    auto timeLine = parsed->GetTimeLine("nested");
    ASSERT_TRUE(timeLine);
    // Nested timelines get no root sound layer.
    ASSERT_EQ(timeLine->layers.size(), 1u);
    EXPECT_TRUE(timeLine->layers[0]->frames[0].empty());
    EXPECT_EQ(timeLine->layers[0]->frames[1].size(), 1u);
}

TEST_F(FlatReaderTest, LibraryOrderNamesAndAtlases)
{
    // A library chunk read before any header follows version 0 rules.
    {
        // The writer also starts at version 0, so the emitter record is laid out in the old form
        // although a version 15 header follows it.
        CFlatWriter writer;
        flatpack::SEmitter e;
        e.life = 5;
        writer.Library({Item("e", partsengine::kFlatItemEmitter, writer.EmitterData(e))});
        writer.Header32(Header(15));
        auto parsed = Parse(writer.bytes);
        ASSERT_TRUE(parsed);
        ASSERT_TRUE(parsed->GetEmitter("e"));
        EXPECT_EQ(parsed->GetEmitter("e")->life, 5);
    }
    // A library chunk whose length runs past its items: the next chunk starts where the items end.
    {
        CFlatWriter items;
        items.Header32(Header(15));
        items.Library({Item("s", partsengine::kFlatItemSound, {9})});
        // Takes just the library payload: 40 bytes are the header chunk (an 8-byte head and 32
        // bytes of fields) and the next 8 are the library chunk's own head.
        const Bytes libl(items.bytes.begin() + 40 + 8, items.bytes.end());
        CFlatWriter header;
        header.Header32(Header(3));
        CFlatWriter writer;
        writer.Header32(Header(15));
        // The stated length covers the items and the whole header chunk after them. Had the reader
        // jumped by that length, the version would stay 15; reading 3 shows that it went on from
        // the end of the items.
        writer.RawChunkHead("LIBL", static_cast<int32_t>(libl.size() + header.bytes.size()));
        writer.bytes.insert(writer.bytes.end(), libl.begin(), libl.end());
        writer.bytes.insert(writer.bytes.end(), header.bytes.begin(), header.bytes.end());
        auto parsed = Parse(writer.bytes);
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(parsed->GetSound("s"));
        EXPECT_EQ(parsed->version, 3);
    }
    // Unknown item types are read and dropped, leaving their name free.
    {
        CFlatWriter writer;
        writer.Header32(Header(15));
        // Type 3 stands for an unknown type here. Its five bytes also check that the reader lands
        // on the next item after data whose length is not a multiple of four.
        writer.Library({Item("x", 3, {1, 2, 3, 4, 5}), Item("x", partsengine::kFlatItemSound, {1})});
        auto parsed = Parse(writer.bytes);
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(parsed->GetSound("x"));
    }
    // Atlas rectangles: the first of a name wins; they may shadow a library picture read earlier,
    // but a library item may not take an atlas rectangle's name.
    {
        CFlatWriter writer;
        writer.Header32(Header(15));
        writer.Library(
            {Item("pic", partsengine::kFlatItemPicture, writer.PictureData(flattest::PNG(5, 5), false))});
        writer.Atlases({{flattest::PNG(16, 16), {{"pic", 0, 0, 4, 4}, {"r", 1, 1, 2, 2}, {"r", 3, 3, 9, 9}}},
                        {{}, {{"dropped", 0, 0, 1, 1}}}});
        auto parsed = Parse(writer.bytes);
        ASSERT_TRUE(parsed);
        common::CRect rect;
        ASSERT_TRUE(parsed->GetAtlasRect("r", rect));
        EXPECT_EQ(rect, common::CRect(1, 1, 2, 2));
        EXPECT_FALSE(parsed->GetAtlasRect("dropped", rect));
        // The width is that of the whole 16-pixel atlas, not the 4-pixel rectangle and not the
        // 5-pixel library picture that the name first referred to.
        EXPECT_EQ(parsed->GetPicture("pic")->GetWidth(), 16);
        EXPECT_TRUE(parsed->IsMipmapped(parsed->GetPicture("r").Get()));

        // Appended to the same bytes, so this library chunk follows the atlas that already claimed
        // "r". The opposite order, used above for "pic", is allowed.
        writer.Library({Item("r", partsengine::kFlatItemSound, {1})});
        EXPECT_FALSE(Parse(writer.bytes));
    }
}

TEST_F(FlatReaderTest, WithoutTheDecoderServiceLibrariesFail)
{
    CFlatWriter writer;
    writer.Header32(Header(15));
    writer.Library({});
    // The service stays released for both parses. The library and the atlas list are empty, so the
    // refusal does not depend on there being a picture to decode.
    decodecg::ReleaseDecodeCG();
    EXPECT_FALSE(Parse(writer.bytes));
    CFlatWriter atlases;
    atlases.Atlases({});
    EXPECT_FALSE(Parse(atlases.bytes));
}

// Each malformed file fails cleanly; the counts and sizes that would size
// allocations are refused before anything is reserved.
TEST_F(FlatReaderTest, MalformedFilesFail)
{
    // Builds a packed timeline payload: the stated unpacked size, then the zlib stream. The size
    // is a separate argument so that it can disagree with what the stream really holds.
    auto packed = [](const Bytes& record, int32_t stated) {
        auto compressor = grendo::CreateZlibCompressor(0);
        auto stream = compressor->Compress(record.data(), static_cast<int32_t>(record.size()));
        Bytes out = Ints({stated});
        out.insert(out.end(), stream->GetData(), stream->GetData() + stream->GetSize());
        return out;
    };
    // A complete timeline record: a layer count of zero, four bytes long. The packed cases built
    // on it therefore fail because of their wrapping and not their content.
    const Bytes emptyRecord = Ints({0});
    struct Case {
        const char* name;
        std::function<void(CFlatWriter&)> write;
    };
    // Cases that write no header run under version 0, where the timeline record is stored raw.
    // Those with a version 4 or 15 header have to pack it. The raw records read as layer count,
    // layer name length, object name length, type, start frame and frame count, followed by the
    // data of that type.
    const std::vector<Case> cases = {
        {"chunk head cut", [](CFlatWriter& w) { w.bytes = {'F', 'L', 'A', 'T', 32, 0, 0}; }},
        {"payload past the end", [](CFlatWriter& w) { w.RawChunkHead("ABCD", 8), w.bytes.push_back(0); }},
        {"negative layer name",
         [](CFlatWriter& w) {
             w.RawChunk("MTLC", Ints({1, -1}));
         }},
        {"layer name past the end",
         [](CFlatWriter& w) {
             w.RawChunk("MTLC", Ints({1, 400}));
         }},
        {"negative draw frame count",
         [](CFlatWriter& w) {
             w.RawChunk("MTLC", Ints({1, 0, 0, 3, 0, -1}));
         }},
        {"draw frame count beyond the bytes",
         [](CFlatWriter& w) {
             w.RawChunk("MTLC", Ints({1, 0, 0, 3, 0, INT32_MAX}));
         }},
        {"v15 key count beyond the bytes",
         [&](CFlatWriter& w) {
             w.Header32(Header(15));
             // One draw frame claiming 0x10000000 keys with no bytes behind them. The stated size
             // is truthful, so the stream unpacks and the key count itself has to be refused.
             const Bytes record = Ints({1, 0, 0, 3, 0, 1, 0x10000000});
             w.RawChunk("MTLC", packed(record, static_cast<int32_t>(record.size())));
         }},
        {"layer count beyond the bytes", [](CFlatWriter& w) { w.RawChunk("MTLC", Ints({0x7FFFFFF0})); }},
        {"repeated sound frame",
         [](CFlatWriter& w) {
             // Type 4 is a sound layer: five frames and two sounds, both at frame 3. A frame may
             // hold one sound key at most.
             w.RawChunk("MTLC", Ints({1, 0, 0, 4, 0, 5, 2, 3, 3}));
         }},
        {"sound count beyond the bytes",
         [](CFlatWriter& w) {
             // At four bytes a sound, 0x40000000 sounds need 2^32 bytes, which wraps to 0 in
             // 32-bit arithmetic. A bounds check done by multiplying in that width would let this
             // count through.
             w.RawChunk("MTLC", Ints({1, 0, 0, 4, 0, 5, 0x40000000}));
         }},
        {"repeated script frame",
         [](CFlatWriter& w) {
             w.RawChunk("MTLC", Ints({1, 0, 0, 5, 0, 5, 2, 3, 0, 3, 0}));
         }},
        {"script key without its end",
         [](CFlatWriter& w) {
             w.RawChunk("MTLC", Ints({1, 0, 0, 5, 0, 5, 1, 3, 2}));
         }},
        {"packed: negative size",
         [&](CFlatWriter& w) {
             w.Header32(Header(4));
             w.RawChunk("MTLC", packed(emptyRecord, -1));
         }},
        {"packed: size beyond zlib's ratio",
         [&](CFlatWriter& w) {
             w.Header32(Header(4));
             // Deflate expands by roughly 1032 to 1 at most, so a stream of a few bytes cannot
             // produce 2 GB. The claim can be refused before an output buffer is allocated.
             w.RawChunk("MTLC", packed(emptyRecord, 0x7FFFFFFF));
         }},
        {"packed: stream shorter than its size",
         [&](CFlatWriter& w) {
             w.Header32(Header(4));
             w.RawChunk("MTLC", packed(emptyRecord, 8));
         }},
        {"packed: stream longer than its size",
         [&](CFlatWriter& w) {
             w.Header32(Header(4));
             // The stream unpacks to eight bytes against a stated four. Leftover output is an
             // error, just as the shortfall in the case above is.
             w.RawChunk("MTLC", packed(Ints({0, 0}), 4));
         }},
        {"packed: damaged stream",
         [&](CFlatWriter& w) {
             w.Header32(Header(4));
             Bytes bad = packed(emptyRecord, 4);
             // Bytes 0 to 3 are the stated size and 4 to 5 the zlib header, so index 6 is the
             // first byte of the compressed data.
             bad[6] ^= 0xFF;
             w.RawChunk("MTLC", bad);
         }},
        {"packed: no size",
         [](CFlatWriter& w) {
             w.Header32(Header(4)), w.RawChunk("MTLC", {1, 2});
         }},
        {"undecodable picture",
         [](CFlatWriter& w) {
             w.Library({Item("p", partsengine::kFlatItemPicture, {1, 2, 3, 4, 5})});
         }},
        {"picture without its mipmap flag",
         [](CFlatWriter& w) {
             // The version matters: a picture item carries the mipmap flag from version 1 on, so
             // without this header the test would not reach the flag.
             w.Header32(Header(1));
             w.Library({Item("p", partsengine::kFlatItemPicture, {1, 2})});
         }},
        {"item data length 0", [](CFlatWriter& w) { w.Library({Item("p", 3, {})}); }},
        {"item data past the end",
         [](CFlatWriter& w) {
             w.Library({Item("p", 3, {1})});
             // The item ends with its data length and one data byte padded to four, so this is the
             // low byte of the length. It changes from 1 to 64, far past the end of the file.
             w.bytes[w.bytes.size() - 8] = 0x40;
         }},
        {"item count beyond the bytes", [](CFlatWriter& w) { w.RawChunk("LIBL", Ints({100000})); }},
        {"repeated library name",
         [](CFlatWriter& w) {
             // The names differ in their separator alone and still count as the same name, so the
             // second item is a duplicate.
             w.Library({Item("a\\b", partsengine::kFlatItemSound, {1}),
                        Item("a/b", partsengine::kFlatItemSound, {2})});
         }},
        {"bad nested timeline",
         [](CFlatWriter& w) { w.Library({Item("t", partsengine::kFlatItemTimeLine, Ints({1}))}); }},
        {"stop motion of 0 frames a picture",
         [](CFlatWriter& w) {
             w.Library({Item("m", partsengine::kFlatItemStopMotion, w.StopMotionData({"p", 0, 0}))});
         }},
        {"short stop motion",
         [](CFlatWriter& w) { w.Library({Item("m", partsengine::kFlatItemStopMotion, Ints({0}))}); }},
        {"short emitter",
         [](CFlatWriter& w) {
             Bytes e = w.EmitterData({});
             // One byte short of a complete version 0 emitter, which shows that the whole record
             // is required.
             e.pop_back();
             w.Library({Item("e", partsengine::kFlatItemEmitter, e)});
         }},
        {"negative atlas picture length",
         [](CFlatWriter& w) {
             w.RawChunk("TALT", Ints({1, -1, 0}));
         }},
        {"undecodable atlas",
         [](CFlatWriter& w) {
             w.Atlases({{{1, 2, 3}, {}}});
         }},
        {"rect count beyond the bytes",
         [](CFlatWriter& w) {
             // One atlas with an empty picture and a claim of 1000 rectangles. The count is
             // checked even though the rectangles of such an atlas would be dropped.
             w.RawChunk("TALT", Ints({1, 0, 1000}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFlatWriter writer;
        c.write(writer);
        EXPECT_FALSE(Parse(writer.bytes));
    }
}

// Every prefix of a complete flat that ends inside a chunk fails; a prefix that
// ends between chunks is a complete, shorter flat.
TEST_F(FlatReaderTest, EveryTruncatedPrefixFailsCleanly)
{
    CFlatWriter writer;
    // Byte offsets at which a chunk ends, noted after each chunk is written. Any chunk added to
    // this test needs its own entry, or the prefix ending there is wrongly expected to fail.
    std::vector<size_t> boundaries = {0};
    writer.Header64(Header(15));
    boundaries.push_back(writer.bytes.size());
    flatpack::STimeLine timeLine;
    timeLine.layers.push_back(flattest::DrawLayer("l", "pic", 0, {{flatpack::SDrawKey()}, {}}));
    writer.MainTimeLine(timeLine);
    boundaries.push_back(writer.bytes.size());
    flatpack::SEmitter emitter;
    emitter.life = 3;
    writer.Library({Item("pic", partsengine::kFlatItemPicture, writer.PictureData(flattest::PNG(3, 3), true)),
                    Item("e", partsengine::kFlatItemEmitter, writer.EmitterData(emitter)),
                    Item("m", partsengine::kFlatItemStopMotion, writer.StopMotionData({"pic", 2, 1})),
                    Item("s", partsengine::kFlatItemSound, {1, 2, 3})});
    boundaries.push_back(writer.bytes.size());
    writer.Atlases({{flattest::PNG(4, 4), {{"r", 0, 0, 2, 2}}}});
    boundaries.push_back(writer.bytes.size());
    // Starts at 1 because empty input is refused although 0 is a boundary. It runs up to the full
    // size, so the complete file is also required to parse.
    for (size_t n = 1; n <= writer.bytes.size(); ++n) {
        const Bytes prefix(writer.bytes.begin(), writer.bytes.begin() + static_cast<std::ptrdiff_t>(n));
        const bool boundary = std::find(boundaries.begin(), boundaries.end(), n) != boundaries.end();
        EXPECT_EQ(static_cast<bool>(Parse(prefix)), boundary) << n;
    }
}

// The fuzz target's seeds must reach past the reader, into the lookups.
TEST_F(FlatReaderTest, FuzzSeedsParse)
{
    const char* source = std::getenv("VEYRA_SOURCE_DIR");
    if (source == nullptr) {
        // The seeds are read from the source tree, so without its location the test is skipped and
        // not counted as a failure.
        GTEST_SKIP() << "VEYRA_SOURCE_DIR is not set";
    }
    int seeds = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(source) / "fuzz/corpus/flat_file")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const flattest::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto data = Parse(bytes);
        ASSERT_TRUE(data) << entry.path();
        // Every seed has to contain an emitter named "emitter" and a timeline named "nested"; a
        // new seed file without them fails here.
        EXPECT_TRUE(data->GetEmitter("emitter")) << entry.path();
        EXPECT_TRUE(data->GetTimeLine("nested")) << entry.path();
        ++seeds;
    }
    // With an empty directory the loop would check nothing and the test would pass, so at least
    // one seed is required.
    EXPECT_GT(seeds, 0);
}

}  // namespace
