# Fixtures come from the assembler's debug-information writer.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qcfasm veyra_dpclient)
# The assembler's own run with -g is tested too.
cmake_language(DEFER CALL add_dependencies test_debugtools qcfasm)
# The sound viewer's tests start the real sound engine in the sound tests' game
# folder, with sounds from their writers and archives from the packer.
pkg_check_modules(DPSOUND_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_qpapack veyra_exwrite PkgConfig::DPSOUND_VORBISENC)
cmake_language(DEFER CALL target_sources test_debugtools PRIVATE
  ${PROJECT_SOURCE_DIR}/tests/sound/sound_engine_fixture.cpp ${PROJECT_SOURCE_DIR}/tests/sound/sound_writers.cpp)
cmake_language(DEFER CALL target_include_directories test_debugtools PRIVATE ${PROJECT_SOURCE_DIR}/tests/sound)
# The viewers' end-to-end program calls the real "PartsEngine" library.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_parts_library)
# The part picture's end-to-end test runs the built engine and dpclient on a game
# assembled by the built qcfasm after the parts engine's generated block, on an X
# server of its own; one ctest entry, as the other desktop tests.
cmake_language(DEFER CALL add_dependencies test_debugtools VeyraRun dpclient partsengine_generated)
# The parts viewer's window test makes the viewer's picture services in its process.
set(VEYRA_OWN_PROCESS_SUITES PartPictureEndToEnd PartsViewerReopened)
# Started first by a parallel ctest (they take long).
set(VEYRA_SLOW_SUITES DPAnalysisTest PartPictureEndToEnd)
# The debugger window's requests over a tool's link on GLib's main loop.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_dptools_analysis)
# The parts viewer's window over the engine's parts plug-in.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_dptools_parts)
# The tests of a game's end start a small fake tool of their own, in C so that
# the test program's sources leave it out.
add_executable(veyra_fake_tool ${dir}/fake_tool/fake_tool.c)
target_link_libraries(veyra_fake_tool PRIVATE veyra_options)
set_target_properties(veyra_fake_tool PROPERTIES OUTPUT_NAME fake_tool RUNTIME_OUTPUT_DIRECTORY
                      ${PROJECT_BINARY_DIR}/tests)
cmake_language(DEFER CALL add_dependencies test_debugtools veyra_fake_tool)
