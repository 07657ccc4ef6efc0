# A test that fails, saying why: PROBLEM.
message(FATAL_ERROR "${PROBLEM}")
