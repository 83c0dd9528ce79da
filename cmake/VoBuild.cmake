# Shared build settings for every target of this project.

find_program(VO_CCACHE ccache)
if(VO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${VO_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VO_CCACHE})
endif()

set(VO_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# The sanitizer build is the test build: -O1 keeps the sanitizers' reports
# exact and compiles faster than -O2; line tables (-g1) are all the reports use,
# and keep the precompiled headers a fraction of their full-debug size.
set(VO_SAN_FLAGS -O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

# Every library exports only what its sources mark for export (Q_DECL_EXPORT
# through the library's global header); everything else stays inside it.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# vo_target(<target>): warnings, sanitizers and precompiled Qt headers.
function(vo_target tgt)
  target_compile_options(${tgt} PRIVATE ${VO_WARNINGS})
  target_compile_definitions(${tgt} PRIVATE QT_NO_FOREACH QT_DEPRECATED_WARNINGS_SINCE=0x050F00)
  if(VO_SANITIZE)
    target_compile_options(${tgt} PRIVATE ${VO_SAN_FLAGS})
    target_link_options(${tgt} PRIVATE -fsanitize=address,undefined)
  endif()
  cmake_parse_arguments(V "NO_PCH" "PCH_FROM" "" ${ARGN})
  if(VO_USE_PCH AND NOT V_NO_PCH)
    if(V_PCH_FROM)
      target_precompile_headers(${tgt} REUSE_FROM ${V_PCH_FROM})
    else()
      target_precompile_headers(${tgt} PRIVATE
        <QtCore/QObject> <QtCore/QVariant> <QtCore/QString> <QtCore/QMap>
        <QtCore/QList> <QtCore/QHash> <QtCore/QPointer> <QtCore/QMutex>
        <QtCore/QThread> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo>)
    endif()
  endif()
endfunction()

# vo_test(<name> SOURCES ... LIBS ... [LABELS ...] [XVFB] [DBUS]): one QtTest executable under CTest.
# XVFB runs it on a private X server, DBUS on a private session bus.
function(vo_test name)
  cmake_parse_arguments(T "XVFB;DBUS" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test votestsupport wexatestkit ${T_LIBS})
  if(TARGET vo_test_pch)
    vo_target(${name} PCH_FROM vo_test_pch)
  else()
    vo_target(${name})
  endif()
  set(runner)
  if(T_DBUS)
    set(runner dbus-run-session --)
    list(APPEND T_LABELS dbus)
  endif()
  if(T_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" ${runner} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "xvfb;${T_LABELS}"
      ENVIRONMENT "QT_QPA_PLATFORM=xcb")
  else()
    add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(T_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# vo_area(<target> LIBRARY <library> SOURCES ... [PCH_FROM <area>]): one area
# of a module library (gui/core, mod/services, ...), compiled once as objects.
# The library's shared form (lib<library>.so) and its static form for the
# tests (<library>_static) are both made of these objects, so every object
# and every static variable exists once in a process. Includes are written
# from the library's root ("core/windows/rctqwindow.h"); the root comes from
# the interface target <library>_area, which also carries the dependencies.
function(vo_area tgt)
  cmake_parse_arguments(A "" "LIBRARY;PCH_FROM" "SOURCES" ${ARGN})
  add_library(${tgt} OBJECT ${A_SOURCES})
  target_link_libraries(${tgt} PUBLIC ${A_LIBRARY}_area)
  string(TOUPPER ${A_LIBRARY} lib_upper)
  target_compile_definitions(${tgt} PRIVATE ${lib_upper}_LIBRARY)
  if(A_PCH_FROM)
    vo_target(${tgt} PCH_FROM ${A_PCH_FROM})
  else()
    vo_target(${tgt})
  endif()
  set_property(GLOBAL APPEND PROPERTY VO_AREAS_${A_LIBRARY} ${tgt})
endfunction()

# vo_module_library(<library>): lib<library>.so and <library>_static from the
# areas declared with vo_area(... LIBRARY <library>).
function(vo_module_library lib)
  get_property(areas GLOBAL PROPERTY VO_AREAS_${lib})
  set(objects)
  foreach(area IN LISTS areas)
    list(APPEND objects $<TARGET_OBJECTS:${area}>)
  endforeach()
  add_library(${lib} SHARED ${objects})
  set_target_properties(${lib} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(${lib} PRIVATE ${lib}_area)
  vo_target(${lib} NO_PCH)
  # The tests reach the library's internals through this archive of the same
  # objects; a test links either it or the shared library, never both.
  add_library(${lib}_static STATIC ${objects})
  set_target_properties(${lib}_static PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(${lib}_static PUBLIC ${lib}_area)
  vo_target(${lib}_static NO_PCH)
endfunction()
