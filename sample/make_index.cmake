# cmake -DKALMIDX=... -DFOLDER=... -P make_index.cmake
# Runs kalmidx in FOLDER (it works on FOLDER/kalmor/) with no keyboard,
# so that it ends at once after writing the index, and fails the build
# when kalmidx does.
execute_process(COMMAND ${KALMIDX}
  WORKING_DIRECTORY ${FOLDER}
  INPUT_FILE /dev/null
  OUTPUT_QUIET
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kalmidx could not index ${FOLDER}/kalmor/kalmor.txt (status ${status})")
endif()
