set(VEYRA_FUZZ_DEPS veyra_vmlib veyra_vm veyra_base veyra_platform)
# The seed corpus comes from the library's own encoder and the binary stream writer:
#   fuzz_http_body_seeds FOLDER
if(NOT TARGET fuzz_http_body_seeds)
  add_executable(fuzz_http_body_seeds ${CMAKE_CURRENT_LIST_DIR}/http_body_seeds/main.cpp)
  target_link_libraries(fuzz_http_body_seeds PRIVATE veyra_vmlib veyra_vm veyra_base veyra_platform)
  set_target_properties(fuzz_http_body_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
endif()
