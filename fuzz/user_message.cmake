set(VEYRA_FUZZ_DEPS veyra_platform)
# The seed corpus comes from the user-message encoder:
#   fuzz_user_message_seeds FOLDER
if(NOT TARGET fuzz_user_message_seeds)
  add_executable(fuzz_user_message_seeds ${CMAKE_CURRENT_LIST_DIR}/user_message_seeds/main.cpp)
  target_link_libraries(fuzz_user_message_seeds PRIVATE veyra_platform)
  set_target_properties(fuzz_user_message_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
