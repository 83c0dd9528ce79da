# Fails when a module library exports more than its entries.
#   cmake -DNM=<nm> -DLIBRARY=<file> -DALLOWED=<file> -P exports.cmake
# Each dynamic symbol the library defines, demangled, must match one of the
# regular expressions of the ALLOWED file (one a line). Symbols that the
# linker and the sanitizers add to every library are not the library's own
# and are skipped.
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
file(STRINGS ${ALLOWED} allowed)
string(REPLACE "\n" ";" lines "${out}")
set(count 0)
set(extra)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  # "<address> <type> <name>"; the name may hold spaces.
  string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${line}")
  if(name MATCHES "^(_init|_fini|_edata|_end|__bss_start)$" OR name MATCHES "^_*(asan|odr_asan|ubsan|sancov|lsan)")
    continue()
  endif()
  # Run-time type data of Qt's own classes (QObjectData), which the compiler
  # emits beside every user with the visibility of Qt's headers.
  if(name MATCHES "^(typeinfo|typeinfo name|vtable) for Q[A-Za-z]+$")
    continue()
  endif()
  math(EXPR count "${count} + 1")
  set(ok FALSE)
  foreach(re IN LISTS allowed)
    if(name MATCHES "${re}")
      set(ok TRUE)
      break()
    endif()
  endforeach()
  if(NOT ok)
    list(APPEND extra "${name}")
  endif()
endforeach()
list(LENGTH extra n)
if(n GREATER 0)
  list(JOIN extra "\n  " text)
  message(FATAL_ERROR "${LIBRARY} exports ${n} name(s) beyond its entries:\n  ${text}")
endif()
message(STATUS "${LIBRARY}: ${count} exported name(s), all entries")
