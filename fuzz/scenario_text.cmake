set(VEYRA_FUZZ_DEPS veyra_data)
# The seed corpus of both scenario targets comes from the scenario compiler's writer:
#   fuzz_scenario_seeds FOLDER_TEXT FOLDER_COMPILED
if(NOT TARGET fuzz_scenario_seeds)
  add_executable(fuzz_scenario_seeds ${CMAKE_CURRENT_LIST_DIR}/scenario_seeds/main.cpp)
  target_link_libraries(fuzz_scenario_seeds PRIVATE veyra_sfcompile)
  set_target_properties(fuzz_scenario_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
