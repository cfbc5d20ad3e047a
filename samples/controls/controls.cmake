# The controls sample, assembled into build/<dir>/samples/controls/: code.qcf
# from controls.qasm after the "PartsEngine" block the build generates, beside a
# copy of its VeyraStart.ini. Its controls draw their own pictures.
set(controls_source ${PROJECT_SOURCE_DIR}/samples/controls)
set(controls_dir ${PROJECT_BINARY_DIR}/samples/controls)
set(controls_work_dir ${PROJECT_BINARY_DIR}/samples/controls-work)
set(controls_block ${PROJECT_BINARY_DIR}/src/parts/library/generated/partsengine.qasm)

# The program's source: the generated block, then the sample's own text.
set(controls_program ${controls_work_dir}/controls_program.qasm)
file(WRITE ${controls_program}.in ".include \"${controls_block}\"\n.include \"${controls_source}/controls.qasm\"\n")
configure_file(${controls_program}.in ${controls_program} COPYONLY)

add_custom_command(
  OUTPUT ${controls_dir}/code.qcf ${controls_dir}/VeyraStart.ini
  COMMAND ${CMAKE_COMMAND} -E make_directory ${controls_dir}
  COMMAND $<TARGET_FILE:qcfasm> -o ${controls_dir}/code.qcf ${controls_program}
  COMMAND ${CMAKE_COMMAND} -E copy ${controls_source}/VeyraStart.ini ${controls_dir}/VeyraStart.ini
  DEPENDS qcfasm partsengine_generated ${controls_block} ${controls_program} ${controls_source}/controls.qasm
          ${controls_source}/VeyraStart.ini
  COMMENT "Assembling the sample game samples/controls"
  VERBATIM)
add_custom_target(sample_controls ALL DEPENDS ${controls_dir}/code.qcf ${controls_dir}/VeyraStart.ini)
