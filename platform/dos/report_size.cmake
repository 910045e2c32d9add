# Prints and records the size of one TAMSVELL.COM on disk and in memory: the
# memory block ends behind .bss while the patching tool runs. LABEL names
# the image, as more than one is built.
file(SIZE ${COM} image_bytes)
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] __resident_end" found "${symbols}")
math(EXPR resident_bytes "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
math(EXPR resident_paragraphs "(${resident_bytes} + 15) / 16")
file(RELATIVE_PATH shown ${TOP} ${COM})
set(line "${shown} (${LABEL}): ${image_bytes} bytes on disk, ${resident_bytes} bytes (${resident_paragraphs} paragraphs) in memory with PSP and stack")
message(STATUS "${line}")
file(WRITE ${REPORT} "image_bytes=${image_bytes}\nresident_bytes=${resident_bytes}\nresident_paragraphs=${resident_paragraphs}\n")
