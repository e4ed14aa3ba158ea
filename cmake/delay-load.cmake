# System libraries and how the programs get them.
#
# Windows maps the libraries on its KnownDLLs list from System32 whatever the
# search order says; any other library that an import table names is looked
# for in the program's folder first, before our code runs. So the import
# table names KnownDLLs only: the libraries below, on that list on every
# Windows the program supports (7 SP1 to 11), plus ntdll, which every process
# maps first. Every other system library is linked through a delay-load import
# library and loaded from System32 on its first call (src/common/delay_load.cpp).
set(TARVOLIN_KNOWN_DLLS
    advapi32 clbcatq comdlg32 difxapi gdi32 imagehlp imm32 kernel32 msctf msvcrt normaliz nsi ntdll
    ole32 oleaut32 psapi rpcrt4 sechost setupapi shell32 shlwapi user32 wldap32 ws2_32)

set(TARVOLIN_DELAY_LOAD_DIR "${CMAKE_BINARY_DIR}/delay-load")
# On x86, C names carry a leading underscore.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(TARVOLIN_SYMBOL_PREFIX "_")
else()
  set(TARVOLIN_SYMBOL_PREFIX "")
endif()

# tarvolin_delay_loaded(<out_var> <library>...): a delay-load import library
# for each system library named, made from mingw-w64's import library of it;
# <out_var> gets their paths, to link instead of the names.
function(tarvolin_delay_loaded out_var)
  set(paths "")
  foreach(library IN LISTS ARGN)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=lib${library}.a
                    OUTPUT_VARIABLE import_lib OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${import_lib}" OR NOT EXISTS "${import_lib}")
      message(FATAL_ERROR "No import library lib${library}.a in the mingw-w64 installation")
    endif()
    set(out "${TARVOLIN_DELAY_LOAD_DIR}/lib${library}.delay.a")
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${TARVOLIN_DELAY_LOAD_DIR}"
      COMMAND ${CMAKE_COMMAND} "-DNM=${CMAKE_NM}" "-DDLLTOOL=${CMAKE_DLLTOOL}" "-DOBJCOPY=${CMAKE_OBJCOPY}" "-DIMPORT_LIB=${import_lib}"
              "-DDLL=${library}.dll" "-DDEF=${TARVOLIN_DELAY_LOAD_DIR}/${library}.def" "-DOUT=${out}"
              "-DPREFIX=${TARVOLIN_SYMBOL_PREFIX}" -P "${CMAKE_SOURCE_DIR}/cmake/make-delay-import-lib.cmake"
      DEPENDS "${import_lib}" "${CMAKE_SOURCE_DIR}/cmake/make-delay-import-lib.cmake"
      COMMENT "Delay-load import library for ${library}.dll"
      VERBATIM)
    list(APPEND paths "${out}")
  endforeach()
  add_custom_target(tarvolin_delay_load_libraries DEPENDS ${paths})
  set(${out_var} ${paths} PARENT_SCOPE)
endfunction()

# tarvolin_link_delay_loaded(<target> <library>...): <target> and whatever
# links it call those libraries through delay-load import libraries, with the
# hook that loads them from System32. The hook is asked for by name, so every
# program that links <target> gets it: without it mingw-w64's helper would
# load with the default search.
function(tarvolin_link_delay_loaded target)
  tarvolin_delay_loaded(paths ${ARGN})
  add_dependencies(${target} tarvolin_delay_load_libraries)
  target_link_libraries(${target} PUBLIC ${paths})
  target_link_options(${target} INTERFACE "LINKER:--require-defined=${TARVOLIN_SYMBOL_PREFIX}__pfnDliNotifyHook2")
endfunction()

# tarvolin_check_imports(<target>): a test that reads the import table of the
# built program (objdump -p, natively) and fails naming any library that is
# not on the KnownDLLs list above, or when the program lacks the load hook.
function(tarvolin_check_imports target)
  string(REPLACE ";" "," allowed "${TARVOLIN_KNOWN_DLLS}")
  add_test(NAME imports_${target}
           COMMAND ${CMAKE_COMMAND} "-DOBJDUMP=${CMAKE_OBJDUMP}" "-DNM=${CMAKE_NM}" "-DPROGRAM=$<TARGET_FILE:${target}>"
                   "-DALLOWED=${allowed}" -P "${CMAKE_SOURCE_DIR}/cmake/check-imports.cmake")
endfunction()
