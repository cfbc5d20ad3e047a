# The sample tests run the built engine on the built samples, on an X server of
# their own (tests/support's desktop; XTest is the test's only, never the engine's).
cmake_language(DEFER CALL add_dependencies test_samples VeyraRun sample_title sample_hello sample_scene3d
                    sample_transitions sample_controls)
# The title sample's debugger test assembles the sample's program again with its
# debug information and talks to the engine through the built dpclient.
cmake_language(DEFER CALL add_dependencies test_samples qcfasm dpclient)
# The debug tools' test runs the sample built in development mode with its tools.
cmake_language(DEFER CALL add_dependencies test_samples sample_title_debug_dptools)
cmake_language(DEFER CALL target_compile_definitions test_samples PRIVATE
               "VEYRA_TEST_BINARY_DIR=\"${PROJECT_BINARY_DIR}\"")
cmake_language(DEFER CALL target_include_directories test_samples PRIVATE ${PROJECT_SOURCE_DIR}/samples/title
               ${PROJECT_SOURCE_DIR}/samples/scene3d)
# The 3-D sample's test places its models through the engine's own camera and projection.
cmake_language(DEFER CALL target_link_libraries test_samples PRIVATE veyra_engine3d_models)
# The menu suites lay the bar out as the engine does, and the window test
# compares the icon the window manager shows with the engine's own.
cmake_language(DEFER CALL target_link_libraries test_samples PRIVATE veyra_mainsystem)
# Each desktop test starts its own X server and engine and takes a minute or
# more under the sanitizers on a loaded machine: one ctest entry each, so they
# run side by side and none waits on the budget of the others.
set(VEYRA_OWN_PROCESS_SUITES
    DesktopWindow
    WindowPlacementSmallScreen
    Scene3DSample
    Scene3DDisplayChanges
    TransitionsSample
    ControlsSample
    AltChordsTypeNothingDesktop
    FileDialogDesktop
    DebugToolsDesktop
    ToolBroughtToFront
    ToolStartsOnce
    ErrorDialogDesktop
    MainMenuDesktop
    FullScreenMenuDesktop
    FullScreenPanelAfterRestore
)
# Started first by a parallel ctest (they take long).
set(VEYRA_SLOW_SUITES
    TransitionsSample
    DesktopWindow
    WindowPlacementSmallScreen
    Scene3DSample
    Scene3DDisplayChanges
    TitleSample
    TitleSampleDebugger
    ControlsSample
    AltChordsTypeNothingDesktop
    FileDialogDesktop
    DebugToolsDesktop
    ToolBroughtToFront
    ToolStartsOnce
    ErrorDialogDesktop
    MainMenuDesktop
    FullScreenMenuDesktop
    FullScreenPanelAfterRestore
)
