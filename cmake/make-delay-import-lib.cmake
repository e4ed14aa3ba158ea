# Makes a delay-load import library for one system DLL from mingw-w64's
# ordinary import library of it (Debian ships the libraries, not their .def
# files): every function the import library names goes into a .def file, and
# dlltool turns that into a library whose calls load the DLL on first use
# through __delayLoadHelper2 (src/common/delay_load.cpp picks the folder).
# Data exports cannot be loaded late and are left out: a program that used one
# would not link, rather than import it the ordinary way.
#
# cmake -DNM=... -DDLLTOOL=... -DOBJCOPY=... -DIMPORT_LIB=.../libwininet.a -DDLL=wininet.dll
#       -DDEF=.../wininet.def -DOUT=.../libwininet.delay.a -DPREFIX=<_ on x86, empty on x64>
#       -P make-delay-import-lib.cmake
foreach(var NM DLLTOOL OBJCOPY IMPORT_LIB DLL DEF OUT)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "make-delay-import-lib: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND "${NM}" -g --defined-only "${IMPORT_LIB}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result ERROR_QUIET)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "make-delay-import-lib: ${NM} could not read ${IMPORT_LIB}")
endif()

# Each function has a code thunk (T NAME) beside its address slot (I __imp_NAME);
# a data export has the slot only.
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(thunks "")
set(slots "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ T (.+)$")
    list(APPEND thunks "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^[0-9a-fA-F]+ I __imp_(.+)$")
    list(APPEND slots "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(exports "")
foreach(thunk IN LISTS thunks)
  list(FIND slots "${thunk}" slot)
  if(slot EQUAL -1)
    continue()
  endif()
  # On x86 C names carry one leading underscore that the .def file leaves out;
  # the @N of stdcall names stays, and dlltool -k drops it from the DLL's name.
  set(name "${thunk}")
  string(LENGTH "${PREFIX}" prefix_length)
  if(prefix_length GREATER 0)
    string(SUBSTRING "${name}" 0 ${prefix_length} head)
    if(head STREQUAL PREFIX)
      string(SUBSTRING "${name}" ${prefix_length} -1 name)
    endif()
  endif()
  list(APPEND exports "${name}")
endforeach()
if(NOT exports)
  message(FATAL_ERROR "make-delay-import-lib: no functions found in ${IMPORT_LIB}")
endif()
list(SORT exports)
list(JOIN exports "\n  " export_lines)
file(WRITE "${DEF}" "LIBRARY ${DLL}\nEXPORTS\n  ${export_lines}\n")

set(kill_at "")
if(NOT "${PREFIX}" STREQUAL "")
  set(kill_at -k)
endif()
file(REMOVE "${OUT}")
# Run where the library goes: dlltool names its symbols after the output path.
get_filename_component(out_dir "${OUT}" DIRECTORY)
get_filename_component(out_name "${OUT}" NAME)
execute_process(COMMAND "${DLLTOOL}" ${kill_at} -d "${DEF}" -D "${DLL}" -y "${out_name}"
                WORKING_DIRECTORY "${out_dir}" RESULT_VARIABLE dlltool_result)
if(NOT dlltool_result EQUAL 0 OR NOT EXISTS "${OUT}")
  message(FATAL_ERROR "make-delay-import-lib: ${DLLTOOL} could not make ${OUT}")
endif()

# Each function's member keeps its jump and the stub that first loads the DLL
# in one .text section, which the function's address slot points into. The x86
# linker drops the code section of an import library member when nothing
# names its jump (the SDK's dllimport declarations call through the __imp_
# slot), and the slot would then point at address 0. A section not marked as
# code is kept; it still lands in the program's .text by its name.
execute_process(COMMAND "${OBJCOPY}" --rename-section ".text=.text$delay,alloc,load,readonly,contents" "${OUT}"
                RESULT_VARIABLE objcopy_result)
if(NOT objcopy_result EQUAL 0)
  message(FATAL_ERROR "make-delay-import-lib: ${OBJCOPY} could not rename the stubs' section in ${OUT}")
endif()
