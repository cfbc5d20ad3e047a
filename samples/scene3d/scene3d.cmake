# The 3-D scene sample, assembled into build/<dir>/samples/scene3d/: code.qcf
# from scene3d.qasm after the "PartsEngine", "LumboEngine", "PellamModelEngine"
# and "OzrelInputEngine" blocks the build generates, its two pictures in
# codeCG.qpa, and its 3-D data in code3D.qpa: the models packed by modelpack
# from the descriptions the sample's media writer makes, their textures, the
# fire's pictures, and the fire's and the ground's definitions (with the binary
# form exwrite compiles), all packed by qpapack --zlb.
set(scene3d_source ${PROJECT_SOURCE_DIR}/samples/scene3d)
set(scene3d_dir ${PROJECT_BINARY_DIR}/samples/scene3d)
set(scene3d_media_dir ${PROJECT_BINARY_DIR}/samples/scene3d-media)
set(scene3d_data ${scene3d_media_dir}/3d)
set(scene3d_models ${scene3d_media_dir}/models)
set(scene3d_parts_block ${PROJECT_BINARY_DIR}/src/parts/library/generated/partsengine.qasm)
set(scene3d_lumbo_block ${PROJECT_BINARY_DIR}/src/engine3d/library/generated/lumboengine.qasm)
set(scene3d_model_block ${PROJECT_BINARY_DIR}/tools/libindex/generated/pellammodelengine.qasm)
set(scene3d_input_block ${PROJECT_BINARY_DIR}/tools/libindex/generated/ozrelinputengine.qasm)

add_executable(scene3d_media ${scene3d_source}/scene3d_media.cpp)
target_link_libraries(scene3d_media PRIVATE veyra_images veyra_graphics veyra_data veyra_base)
target_include_directories(scene3d_media PRIVATE ${scene3d_source})
set_target_properties(scene3d_media PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

set(scene3d_program ${PROJECT_BINARY_DIR}/samples/scene3d_program.qasm)
file(WRITE ${scene3d_program}.in
     ".include \"${scene3d_parts_block}\"\n.include \"${scene3d_lumbo_block}\"\n.include \"${scene3d_model_block}\"\n.include \"${scene3d_input_block}\"\n.include \"${scene3d_source}/scene3d.qasm\"\n")
configure_file(${scene3d_program}.in ${scene3d_program} COPYONLY)

add_custom_command(
  OUTPUT ${scene3d_dir}/code.qcf ${scene3d_dir}/codeCG.qpa ${scene3d_dir}/code3D.qpa ${scene3d_dir}/VeyraStart.ini
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${scene3d_media_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${scene3d_dir} ${scene3d_media_dir}/cg ${scene3d_data} ${scene3d_models}
  COMMAND $<TARGET_FILE:scene3d_media> ${scene3d_media_dir}/cg ${scene3d_data} ${scene3d_models}
  COMMAND $<TARGET_FILE:modelpack> pack ${scene3d_models}/ground.txt ${scene3d_data}/stage/ground
  COMMAND $<TARGET_FILE:modelpack> pack ${scene3d_models}/lantern.txt ${scene3d_data}/props/lantern
  COMMAND $<TARGET_FILE:modelpack> pack ${scene3d_models}/walker.txt ${scene3d_data}/chara/walker
  COMMAND $<TARGET_FILE:modelpack> pack ${scene3d_models}/ball.txt ${scene3d_data}/props/ball
  COMMAND $<TARGET_FILE:exwrite> ${scene3d_data}/fx/fire/fire.txtex.ex ${scene3d_data}/fx/fire/fire.txtex
  COMMAND $<TARGET_FILE:exwrite> ${scene3d_data}/stage/ground/ground.txtex.ex ${scene3d_data}/stage/ground/ground.txtex
  COMMAND $<TARGET_FILE:qpapack> pack ${scene3d_dir}/codeCG.qpa ${scene3d_media_dir}/cg
  COMMAND $<TARGET_FILE:qpapack> pack --zlb ${scene3d_dir}/code3D.qpa ${scene3d_data}
  COMMAND $<TARGET_FILE:qcfasm> -o ${scene3d_dir}/code.qcf ${scene3d_program}
  COMMAND ${CMAKE_COMMAND} -E copy ${scene3d_source}/VeyraStart.ini ${scene3d_dir}/VeyraStart.ini
  DEPENDS scene3d_media modelpack exwrite qpapack qcfasm partsengine_generated lumboengine_generated
          library_blocks ${scene3d_parts_block} ${scene3d_lumbo_block} ${scene3d_model_block} ${scene3d_input_block}
          ${scene3d_program} ${scene3d_source}/scene3d.qasm ${scene3d_source}/VeyraStart.ini
  COMMENT "Assembling the sample game samples/scene3d"
  VERBATIM)
add_custom_target(sample_scene3d ALL DEPENDS ${scene3d_dir}/code.qcf ${scene3d_dir}/codeCG.qpa
                                             ${scene3d_dir}/code3D.qpa ${scene3d_dir}/VeyraStart.ini)
