# The shader archive tests make their fixtures with the archive packer's writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_slkpack)
# The sprite engine's end-to-end test runs the real window and view and loads a picture packed by the
# archive packer through the CG manager.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_mainsystem veyra_images veyra_qpapack)
# The transition pixel tests write a failing frame as PNG pictures with the converter's writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_cgconv)
# Started first by a parallel ctest (they take long).
set(VEYRA_SLOW_SUITES GpuSpriteShaderTest GpuMeshRendererTest TransitionPixelsTest SpriteEndToEnd GpuWindowPresentTest)
# The DXBC container check's tests take their byte code from the game-shader fixtures and prove it with
# libvkd3d-shader.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_game_shader_fixtures PkgConfig::VKD3D_SHADER)
