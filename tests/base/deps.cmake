# The patch-library tests load the shared objects built for the platform tests.
cmake_language(DEFER CALL add_dependencies test_base veyra_test_module veyra_test_module_plain)
