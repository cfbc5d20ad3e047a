# Small shared objects for the library-loading tests, written beside the test
# programs so the tests find them by an absolute path.
if(NOT TARGET veyra_test_module)
  add_library(veyra_test_module MODULE ${CMAKE_CURRENT_LIST_DIR}/test_module.c)
  add_library(veyra_test_module_plain MODULE ${CMAKE_CURRENT_LIST_DIR}/test_module.c)
  target_compile_definitions(veyra_test_module_plain PRIVATE VEYRA_NO_RUN_PATCH)
  set_target_properties(veyra_test_module veyra_test_module_plain PROPERTIES PREFIX "" SUFFIX ".so"
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  cmake_language(DEFER CALL add_dependencies test_platform veyra_test_module veyra_test_module_plain)
endif()
# The dialog owner's desktop test starts an X server of its own and the video on
# it, which a process starts once: a process of its own.
# So does the test of where the window has the pointer.
set(VEYRA_OWN_PROCESS_SUITES DialogOwnerDesktop WindowCursorDesktop)
set(VEYRA_SLOW_SUITES DialogOwnerDesktop)
# The desktop tests of the boxes and the file dialogs measure a caption as the
# window manager draws it (Pango) and look into the toolkit's dialogs (GTK).
pkg_check_modules(DIALOG_TEST_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
list(APPEND VEYRA_EXTRA_TEST_DEPS PkgConfig::DIALOG_TEST_GTK)
# Each starts an X server of its own and GTK on it (once a process: one test a suite,
# or a process a test).
list(APPEND VEYRA_SLOW_SUITES MessageBoxDesktop FileDialogStartFolder)
list(APPEND VEYRA_OWN_PROCESS_SUITES MessageBoxDesktop)
# A tool's window brought to the front: X servers of its own, with and without a window manager.
list(APPEND VEYRA_SLOW_SUITES ProgramWindowFront)
