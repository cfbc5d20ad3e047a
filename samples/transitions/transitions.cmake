# The transitions sample, assembled into build/<dir>/samples/transitions/:
# code.qcf from transitions.qasm after the "PartsEngine" block the build
# generates, and its two pictures in codeCG.qpa, written by the sample's own
# media writer and packed by qpapack, beside a copy of its VeyraStart.ini.
set(transitions_source ${PROJECT_SOURCE_DIR}/samples/transitions)
set(transitions_dir ${PROJECT_BINARY_DIR}/samples/transitions)
set(transitions_media_dir ${PROJECT_BINARY_DIR}/samples/transitions-media)
set(transitions_block ${PROJECT_BINARY_DIR}/src/parts/library/generated/partsengine.qasm)

add_executable(transitions_media ${transitions_source}/transitions_media.cpp)
target_link_libraries(transitions_media PRIVATE veyra_images veyra_graphics veyra_base)
set_target_properties(transitions_media PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# The program's source: the generated block, then the sample's own text.
set(transitions_program ${transitions_media_dir}/transitions_program.qasm)
file(WRITE ${transitions_program}.in
     ".include \"${transitions_block}\"\n.include \"${transitions_source}/transitions.qasm\"\n")
configure_file(${transitions_program}.in ${transitions_program} COPYONLY)

add_custom_command(
  OUTPUT ${transitions_dir}/code.qcf ${transitions_dir}/codeCG.qpa ${transitions_dir}/VeyraStart.ini
  COMMAND ${CMAKE_COMMAND} -E make_directory ${transitions_dir} ${transitions_media_dir}/cg
  COMMAND $<TARGET_FILE:transitions_media> ${transitions_media_dir}/cg
  COMMAND $<TARGET_FILE:qpapack> pack ${transitions_dir}/codeCG.qpa ${transitions_media_dir}/cg
  COMMAND $<TARGET_FILE:qcfasm> -o ${transitions_dir}/code.qcf ${transitions_program}
  COMMAND ${CMAKE_COMMAND} -E copy ${transitions_source}/VeyraStart.ini ${transitions_dir}/VeyraStart.ini
  DEPENDS transitions_media qpapack qcfasm partsengine_generated ${transitions_block} ${transitions_program}
          ${transitions_source}/transitions.qasm ${transitions_source}/VeyraStart.ini
  COMMENT "Assembling the sample game samples/transitions"
  VERBATIM)
add_custom_target(sample_transitions ALL DEPENDS ${transitions_dir}/code.qcf ${transitions_dir}/codeCG.qpa
                                                 ${transitions_dir}/VeyraStart.ini)
