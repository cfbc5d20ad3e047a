# Seeds: movies written by the encoder, for example
#   qmovenc -fps 5 -sample 1 FOLDER/numbered.qmov
#   qmovenc -fps 5 -b 0 -sample 1 FOLDER/no_b.qmov
set(VEYRA_FUZZ_DEPS veyra_movie)
