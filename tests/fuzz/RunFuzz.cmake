# Runs one fuzz target for a bounded time over its committed seeds; new
# inputs go to a working corpus in the build tree, never to the sources.
# Fails when the fuzzer finds a crash, a leak or undefined behaviour.
file(MAKE_DIRECTORY "${WORK}" "${ARTIFACTS}")
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          "-artifact_prefix=${ARTIFACTS}/" "${WORK}" "${SEEDS}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (exit ${rc}); the failing input is in ${ARTIFACTS}")
endif()
