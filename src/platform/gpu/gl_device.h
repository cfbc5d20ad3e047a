// The GPU device on OpenGL 3.3 core with ARB_clip_control, on an SDL window.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gpu/gpu_device.h"

namespace platform::gpu {

// Makes an OpenGL context on the window whose SDL window ID is desc.window (made with the OpenGL flag).
// Null when the window is unknown, no 3.3 core context can be made, or ARB_clip_control is missing.
std::unique_ptr<IDevice> CreateOpenGlDevice(const DeviceDesc& desc);

// Asks SDL for the window buffers the device draws into directly (8-bit colour and alpha, a 24-bit depth and
// 8-bit stencil buffer, one sample); called before a window meant for the device is made.
void RequestWindowBuffers();

// The size in pixels of what the window shows (its client area); false for an unknown window.
bool GetDrawableSize(uint64_t window, int& width, int& height);

// The factory the engine uses outside tests.
std::unique_ptr<IDeviceFactory> CreateOpenGlDeviceFactory();

}  // namespace platform::gpu
