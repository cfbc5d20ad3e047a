set(VEYRA_FUZZ_DEPS veyra_parts_controls veyra_parts_animation veyra_data veyra_base)
# Seeds: fuzz_activity_file --write-seeds FOLDER writes definitions in text and,
# through the definition writer, in binary form.
