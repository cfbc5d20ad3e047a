// The scene both sides of the 3-D scene benchmark draw: ten kinds of still
// model (four meshes over three textures each) placed twenty times each, and
// twenty skinned figures of one kind walking a looped motion, in front of a
// camera looking down on them. Models and motions are the model writer's
// structures, pictures the pixels the QNT writer encodes; the engine reads
// them from its archive, the peer takes the same vertices, faces and pixels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "modelpack/model_writer.h"

namespace scene3d {

constexpr int kKinds = 10;
constexpr int kStillModels = 200;
constexpr int kFigures = 20;
constexpr int kFigureBones = 8;
constexpr int kMotionFrames = 30;
// Lengths in the model files are inches; the engine reads them as metres.
constexpr float kInch = 0.0254f;
// Frames of motion per second, and the milliseconds a benchmark frame advances the clock.
constexpr float kMotionRate = 30.0f;
constexpr uint32_t kFrameMilliseconds = 33;
// The clear colour (ARGB). The scene is lit by the layer's default light.
constexpr uint32_t kBackground = 0xFF203048u;

// A 32-bit picture as the engine's surfaces hold one: rows top to bottom, bytes red, green, blue, alpha.
struct SPicture {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

struct SKind {
    // The model's folder in the archive: the model is "<folder>\<last part>.pol".
    std::string folder;
    modelpack::SModel model;
    std::vector<SPicture> pictures;
};

struct SPlacement {
    int kind = 0;  // index into SScene::still; -1 for the figure
    std::array<float, 3> position{};
    float motionFrame = 0.0f;  // where a figure's motion starts
};

struct SScene {
    std::vector<SKind> still;
    SKind figure;
    modelpack::SMotion motion;
    std::vector<SPlacement> placements;  // the still models, then the figures
    // Camera position (metres) and its yaw and pitch (degrees), near and far planes, horizontal view angle.
    std::array<float, 3> cameraPosition{0.0f, 9.0f, -13.0f};
    float cameraYaw = 0.0f;
    float cameraPitch = -28.0f;
    float nearZ = 1.0f;
    float farZ = 60.0f;
    float fov = 70.0f;
};

SScene MakeScene();

// The local rotation (quaternion x, y, z, w) and position (inches) of figure
// bone `bone` at motion key `frame`: the keys the motion file holds.
modelpack::SMotionKey FigureKey(int bone, int frame);

// A frame count that loops over the motion's keys the way a looped motion plays.
float LoopFrame(float frame);

}  // namespace scene3d
