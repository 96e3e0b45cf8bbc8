# The MATLAB example and its C twin must not drift apart, nor from ondrivo.h
# (which the C twin is compiled against):
#   1. both make the same ondrivo_ calls, in the same order, with the same
#      number of arguments (calllib's first two are the library and the name);
#   2. the C twin prints exactly the Output block at the end of the script.
# Each call stands on one line in both files.
# Arguments: -DSCRIPT=<.m> -DSOURCE=<.c> -DPROGRAM=<the built C twin>
# [-DEMULATOR=<what runs it, in a cross build>]

# The number of arguments in `text`, which starts just after an opening
# parenthesis and runs at least to the matching closing one.
function(count_arguments text out)
  string(LENGTH "${text}" length)
  set(depth 0)
  set(count 0)
  set(seen_any FALSE)
  set(i 0)
  while(i LESS length)
    string(SUBSTRING "${text}" ${i} 1 c)
    if(c STREQUAL "(" OR c STREQUAL "[")
      math(EXPR depth "${depth} + 1")
    elseif(c STREQUAL ")" OR c STREQUAL "]")
      if(depth EQUAL 0)
        break()
      endif()
      math(EXPR depth "${depth} - 1")
    elseif(c STREQUAL "," AND depth EQUAL 0)
      math(EXPR count "${count} + 1")
    endif()
    if(NOT c STREQUAL " ")
      set(seen_any TRUE)
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
  if(seen_any)
    math(EXPR count "${count} + 1")
  endif()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# Semicolons would split CMake lists; they play no part in what is compared.
file(READ "${SCRIPT}" script)
string(REPLACE ";" "" script "${script}")
file(READ "${SOURCE}" source)
string(REPLACE ";" "" source "${source}")

# The script's calls, skipping comment lines.
set(script_calls)
string(REGEX MATCHALL "\n[^\n]*calllib\\([^\n]*" lines "${script}")
foreach(line IN LISTS lines)
  if(line MATCHES "^\n[ ]*%")
    continue()
  endif()
  string(REGEX MATCH "calllib\\((.*)$" _ "${line}")
  set(arguments "${CMAKE_MATCH_1}")
  string(REGEX MATCH "^[^,]*, *'(ondrivo_[a-z_]+)'" _ "${arguments}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "a calllib call without an ondrivo_ function:${line}")
  endif()
  set(name "${CMAKE_MATCH_1}")
  count_arguments("${arguments}" count)
  math(EXPR count "${count} - 2")
  list(APPEND script_calls "${name}/${count}")
endforeach()

# The C twin's calls, outside comments.
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" source "${source}")
set(source_calls)
string(REGEX MATCHALL "ondrivo_[a-z_]+\\([^\n]*" calls "${source}")
foreach(call IN LISTS calls)
  string(REGEX MATCH "^(ondrivo_[a-z_]+)\\((.*)$" _ "${call}")
  set(name "${CMAKE_MATCH_1}")
  count_arguments("${CMAKE_MATCH_2}" count)
  list(APPEND source_calls "${name}/${count}")
endforeach()

list(LENGTH script_calls script_count)
if(script_count EQUAL 0)
  message(FATAL_ERROR "no calllib calls found in ${SCRIPT}")
endif()
if(NOT script_calls STREQUAL source_calls)
  string(REPLACE ";" "\n  " script_calls "${script_calls}")
  string(REPLACE ";" "\n  " source_calls "${source_calls}")
  message(FATAL_ERROR "the MATLAB example and its C twin make different calls\n"
                      "script:\n  ${script_calls}\nC twin:\n  ${source_calls}")
endif()

# The output that the script documents, and what the C twin prints.
string(REGEX MATCH "\n% Output:\n((%   [^\n]*\n)+)" _ "${script}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "no Output block at the end of ${SCRIPT}")
endif()
string(REGEX REPLACE "(^|\n)%   " "\\1" expected "${CMAKE_MATCH_1}")
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" OUTPUT_VARIABLE printed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed: ${rc}")
endif()
string(REPLACE "\r\n" "\n" printed "${printed}")  # Windows' text mode
string(REPLACE ";" "" printed "${printed}")
if(NOT printed STREQUAL expected)
  message(FATAL_ERROR "the C twin prints\n${printed}\nbut the script says it prints\n${expected}")
endif()
message(STATUS "${script_count} calls alike in the MATLAB example and its C twin; output as documented")
