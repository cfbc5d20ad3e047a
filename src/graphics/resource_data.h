// The program's own resources: blocks of data the build compiles into the
// program (the packed sprite shader sets), found by type and id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win32only {

// Resource ids of the built-in sprite and transformed-sprite shader archives, type "SLK".
inline constexpr int kSpriteShaderArchiveId = 131;
inline constexpr int kTransformedSpriteShaderArchiveId = 132;

// Copies the resource into the vector. False, with the vector emptied, when
// the program has no such resource or it is empty. Every module is the
// program itself: resources of other modules are not looked up.
bool LoadResourceData(uint64_t module, int id, const char* type, std::vector<uint8_t>& bytes);

namespace detail {

struct SResourceData {
    const char* type;
    int id;
    const uint8_t* data;
    size_t size;
};

// Written by the build.
extern const SResourceData kBuiltInResources[];
extern const size_t kBuiltInResourceCount;

}  // namespace detail

}  // namespace win32only
