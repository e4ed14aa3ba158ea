# Fails naming every library in a program's import table that is not on the
# allowed list (the KnownDLLs, cmake/delay-load.cmake). Libraries loaded on
# first use are in the delay-import table, which this does not read; for them
# it checks that the program has its own load hook, not mingw-w64's empty one.
#
# cmake -DOBJDUMP=... -DNM=... -DPROGRAM=.../tarvolin.exe -DALLOWED=kernel32,user32,... -P check-imports.cmake
foreach(var OBJDUMP NM PROGRAM ALLOWED)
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

# A program that loads libraries on first use must carry the hook of
# src/common/delay_load.cpp, an initialised pointer. mingw-w64's runtime has an
# empty one (in .bss) that the linker takes when nothing asks for ours, and then
# its helper loads with the default search, the program's folder first.
execute_process(COMMAND "${NM}" "${PROGRAM}" OUTPUT_VARIABLE symbols RESULT_VARIABLE result ERROR_QUIET)
if(NOT result EQUAL 0 OR symbols STREQUAL "")
  message(FATAL_ERROR "check-imports: ${NM} found no symbols in ${PROGRAM} (a stripped program cannot be checked)")
endif()
if(symbols MATCHES "__DELAY_IMPORT_DESCRIPTOR_")
  if(NOT symbols MATCHES "\n[0-9a-fA-F]+ [Dd] _*__pfnDliNotifyHook2\n")
    message(FATAL_ERROR "${PROGRAM} loads libraries on first use without the program's load hook "
                        "(__pfnDliNotifyHook2 is mingw-w64's empty default): they would load with the default search")
  endif()
  message(STATUS "${PROGRAM} loads its other libraries through the program's own load hook")
endif()
