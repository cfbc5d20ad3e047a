# The debugger tools' readers of the engine's replies; seeds from the engine's own
# payload writers over a program the assembler writes with its debug information.
set(VEYRA_FUZZ_DEPS veyra_dpdebugger veyra_qcfasm veyra_debugtools veyra_data veyra_vm veyra_platform veyra_base)
