# Fails naming every library in a program's import table that is not on the
# allowed list (the KnownDLLs, cmake/delay-load.cmake). Libraries loaded on
# first use are in the delay-import table, which this does not read.
#
# cmake -DOBJDUMP=... -DPROGRAM=.../tarvolin.exe -DALLOWED=kernel32,user32,... -P check-imports.cmake
foreach(var OBJDUMP PROGRAM ALLOWED)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "check-imports: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "check-imports: ${OBJDUMP} could not read ${PROGRAM}")
endif()
# objdump names each imported library once, in its import directory: "DLL Name: X.dll".
string(REGEX MATCHALL "DLL Name: [^\n]+" entries "${headers}")
if(NOT entries)
  message(FATAL_ERROR "check-imports: no import table found in ${PROGRAM}")
endif()

string(REPLACE "," ";" allowed "${ALLOWED}")
set(imported "")
set(refused "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^DLL Name: " "" dll "${entry}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" name)
  string(REGEX REPLACE "\\.dll$" "" name "${name}")
  list(APPEND imported "${dll}")
  list(FIND allowed "${name}" found)
  if(found EQUAL -1)
    list(APPEND refused "${dll}")
  endif()
endforeach()

list(JOIN imported ", " imported_text)
message(STATUS "${PROGRAM} imports: ${imported_text}")
if(refused)
  list(JOIN refused ", " refused_text)
  message(FATAL_ERROR "${PROGRAM} imports libraries that are not KnownDLLs, which the loader would look for "
                      "in the program's folder first: ${refused_text}")
endif()
