# The title sample, assembled into build/<dir>/samples/title/: code.qcf from
# title.qasm after the "PartsEngine" block the build generates, its pictures in
# codeCG.qpa and its music in codeSound.qpa, written by the sample's own media
# writer and packed by qpapack, beside a copy of its VeyraStart.ini.
set(title_source ${PROJECT_SOURCE_DIR}/samples/title)
set(title_dir ${PROJECT_BINARY_DIR}/samples/title)
set(title_media_dir ${PROJECT_BINARY_DIR}/samples/title-media)
set(title_block ${PROJECT_BINARY_DIR}/src/parts/library/generated/partsengine.qasm)

add_executable(title_media ${title_source}/title_media.cpp)
target_link_libraries(title_media PRIVATE veyra_images veyra_graphics veyra_base)
target_include_directories(title_media PRIVATE ${title_source})
set_target_properties(title_media PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# The program's source: the generated block, then the sample's own text.
set(title_program ${title_media_dir}/title_program.qasm)
file(WRITE ${title_program}.in ".include \"${title_block}\"\n.include \"${title_source}/title.qasm\"\n")
configure_file(${title_program}.in ${title_program} COPYONLY)

add_custom_command(
  OUTPUT ${title_dir}/code.qcf ${title_dir}/codeCG.qpa ${title_dir}/codeSound.qpa ${title_dir}/VeyraStart.ini
  COMMAND ${CMAKE_COMMAND} -E make_directory ${title_dir} ${title_media_dir}/cg ${title_media_dir}/sound
  COMMAND $<TARGET_FILE:title_media> ${title_media_dir}/cg ${title_media_dir}/sound
  COMMAND $<TARGET_FILE:qpapack> pack ${title_dir}/codeCG.qpa ${title_media_dir}/cg
  COMMAND $<TARGET_FILE:qpapack> pack ${title_dir}/codeSound.qpa ${title_media_dir}/sound
  COMMAND $<TARGET_FILE:qcfasm> -o ${title_dir}/code.qcf ${title_program}
  COMMAND ${CMAKE_COMMAND} -E copy ${title_source}/VeyraStart.ini ${title_dir}/VeyraStart.ini
  DEPENDS title_media qpapack qcfasm partsengine_generated ${title_block} ${title_program}
          ${title_source}/title.qasm ${title_source}/VeyraStart.ini
  COMMENT "Assembling the sample game samples/title"
  VERBATIM)
add_custom_target(sample_title ALL DEPENDS ${title_dir}/code.qcf ${title_dir}/codeCG.qpa ${title_dir}/codeSound.qpa
                                           ${title_dir}/VeyraStart.ini)

# The same game built in development mode, in build/<dir>/samples/title-debug/:
# its program assembled with its debug information (code.DebugA) beside the same
# media. The debug tools the engine starts from its menu are put in its "DP"
# folder by tools/dptools (VEYRA_DEVELOPMENT_SAMPLES).
set(title_debug_dir ${PROJECT_BINARY_DIR}/samples/title-debug)
add_custom_command(
  OUTPUT ${title_debug_dir}/code.qcf ${title_debug_dir}/code.DebugA ${title_debug_dir}/codeCG.qpa
         ${title_debug_dir}/codeSound.qpa ${title_debug_dir}/VeyraStart.ini
  COMMAND ${CMAKE_COMMAND} -E make_directory ${title_debug_dir}
  COMMAND ${CMAKE_COMMAND} -E copy ${title_dir}/codeCG.qpa ${title_dir}/codeSound.qpa ${title_dir}/VeyraStart.ini
          ${title_debug_dir}
  COMMAND $<TARGET_FILE:qcfasm> -g -o ${title_debug_dir}/code.qcf ${title_program}
  DEPENDS sample_title qcfasm ${title_dir}/code.qcf ${title_dir}/codeCG.qpa ${title_dir}/codeSound.qpa
          ${title_dir}/VeyraStart.ini ${title_block} ${title_program} ${title_source}/title.qasm
  COMMENT "Assembling the sample game samples/title in development mode"
  VERBATIM)
add_custom_target(sample_title_debug ALL DEPENDS ${title_debug_dir}/code.qcf ${title_debug_dir}/code.DebugA
                                                 ${title_debug_dir}/codeCG.qpa ${title_debug_dir}/codeSound.qpa
                                                 ${title_debug_dir}/VeyraStart.ini)
set_property(GLOBAL APPEND PROPERTY VEYRA_DEVELOPMENT_SAMPLES "sample_title_debug=${title_debug_dir}")
