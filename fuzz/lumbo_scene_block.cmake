set(VEYRA_FUZZ_DEPS veyra_engine3d_scene veyra_test_support veyra_platform)
# The seeds are scene blocks written by CScene::Save (--write-seeds); the
# recording renderer and the fake instance services come from the tests.
