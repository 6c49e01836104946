# Compresses one file for the Debian package as Debian's policy asks: gzip at its best
# compression, with no name or time stamp kept (so that the same input gives the same bytes).
# Run with -DINPUT=<file> -DOUTPUT=<file.gz>.
execute_process(COMMAND gzip -9 -n -c INPUT_FILE "${INPUT}" OUTPUT_FILE "${OUTPUT}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip could not compress ${INPUT}: ${status}")
endif()
