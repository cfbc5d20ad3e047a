// libvkd3d-shader's word on DXBC byte code, for the tests of the writer and of the container check: 0 when
// it takes the bytes, its messages in `log`.
#pragma once

#include <vkd3d/vkd3d_shader.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// `compile`: translated to SPIR-V; otherwise scanned for its descriptors.
inline int Vkd3d(const std::vector<uint8_t>& bytes, bool compile, std::string& log)
{
    vkd3d_shader_compile_info info{};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.source.code = bytes.data();
    info.source.size = bytes.size();
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    info.log_level = VKD3D_SHADER_LOG_INFO;
    vkd3d_shader_scan_descriptor_info descriptors{};
    descriptors.type = VKD3D_SHADER_STRUCTURE_TYPE_SCAN_DESCRIPTOR_INFO;
    char* messages = nullptr;
    int result = 0;
    if (compile) {
        vkd3d_shader_code spirv{};
        result = vkd3d_shader_compile(&info, &spirv, &messages);
        if (result == 0) {
            vkd3d_shader_free_shader_code(&spirv);
        }
    } else {
        info.next = &descriptors;
        result = vkd3d_shader_scan(&info, &messages);
        if (result == 0) {
            vkd3d_shader_free_scan_descriptor_info(&descriptors);
        }
    }
    log = messages != nullptr ? messages : "";
    vkd3d_shader_free_messages(messages);
    return result;
}

}  // namespace testsupport
