# Steps read from definition data are parsed from text by the definition reader.
list(APPEND VEYRA_EXTRA_TEST_DEPS veyra_data)
