# Prints and records the size of TAMSVELL.COM on disk and in memory: the
# memory block ends at the top of the stack, and all of it stays resident
# while the patching tool runs.
file(SIZE ${COM} image_bytes)
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] __stack_top" found "${symbols}")
math(EXPR resident_bytes "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
math(EXPR resident_paragraphs "(${resident_bytes} + 15) / 16")
string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] __console_block_kept_paragraphs" found "${symbols}")
if(NOT found)
  message(FATAL_ERROR "report_size: no __console_block_kept_paragraphs in ${ELF}")
endif()
math(EXPR console_block_kept_paragraphs "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
set(line "TAMSVELL.COM: ${image_bytes} bytes on disk, ${resident_bytes} bytes (${resident_paragraphs} paragraphs) in memory with PSP and stacks")
message(STATUS "${line}")
file(WRITE ${REPORT} "image_bytes=${image_bytes}\nresident_bytes=${resident_bytes}\nresident_paragraphs=${resident_paragraphs}\nconsole_block_kept_paragraphs=${console_block_kept_paragraphs}\n")
