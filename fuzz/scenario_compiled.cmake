set(VEYRA_FUZZ_DEPS veyra_sfcompile veyra_data)
