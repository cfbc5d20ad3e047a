// Vertex element sizes shared by every device.
#include "platform/gpu/gpu_device.h"

namespace platform::gpu {

int ElementStride(int code)
{
    // Code 11 is a 4-byte integer in the layout but takes 16 bytes of the vertex: the meshes that use it
    // pad it to keep the next vertex aligned.
    static constexpr int kStrides[kMaxElementCode + 1] = {16, 12, 12, 12, 4, 4, 8, 8, 8, 4, 16, 16};
    return code >= 0 && code <= kMaxElementCode ? kStrides[code] : 0;
}

int DeclarationStride(const std::vector<int>& codes)
{
    int stride = 0;
    for (int code : codes) {
        const int size = ElementStride(code);
        if (size == 0) {
            return 0;
        }
        stride += size;
    }
    return stride;
}

}  // namespace platform::gpu
