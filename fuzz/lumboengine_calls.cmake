set(VEYRA_FUZZ_DEPS veyra_engine3d_library veyra_test_support veyra_qpapack veyra_qcfasm veyra_data veyra_graphics
    veyra_images veyra_vm veyra_platform veyra_base)
# The engine object runs over the recording graphics device with the scene
# tests' parts (recording renderer, fake instance services) and a 3-D archive
# made by the packer's writer; the seeds are calls written from the library's
# own declarations (--write-seeds).
