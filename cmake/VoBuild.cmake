# Shared build settings for every target of this project.

find_program(VO_CCACHE ccache)
if(VO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${VO_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VO_CCACHE})
endif()

set(VO_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Link with lld where the system has it: several times faster than the
# default linker on the large test programs.
option(VO_USE_LLD "Link with lld when it is installed" ON)
if(VO_USE_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld VO_HAVE_LLD)
  if(VO_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
# The sanitizer build is the test build: -O1 keeps the sanitizers' reports
# exact and compiles faster than -O2; line tables (-g1) are all the reports use,
# and keep the precompiled headers a fraction of their full-debug size.
set(VO_SAN_FLAGS -O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

# Every library exports only what its sources mark for export (Q_DECL_EXPORT
# through the library's global header); everything else stays inside it.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# vo_bind_own_functions(<target>): a shared library of ours calls the
# functions it exports itself without asking the dynamic linker
# (-Bsymbolic-functions): the entries of its own classes' vtables and its
# calls of its own exported functions need no symbol lookup as it loads
# (libwexa made about 300 at every start of wexa-host) and no PLT after.
# Data (a class's staticMetaObject, wexa_log_level) still binds through the
# dynamic linker, as a program that copies it (a copy relocation) needs.
# Nothing interposes our functions: no program or library defines one of
# them again.
function(vo_bind_own_functions tgt)
  target_link_options(${tgt} PRIVATE -Wl,-Bsymbolic-functions)
endfunction()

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
  # The bound ends a test that hangs; the sanitizers make every test a few
  # times slower, so their build gives each twice its bound. One function of
  # a test may take the test's whole bound (Qt Test's own is 300 s).
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(VO_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 2")
  endif()
  math(EXPR function_timeout "${T_TIMEOUT} * 1000")
  if(T_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" ${runner} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "xvfb;${T_LABELS}"
      ENVIRONMENT "QT_QPA_PLATFORM=xcb;QTEST_FUNCTION_TIMEOUT=${function_timeout}")
  else()
    add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=${function_timeout}")
    if(T_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# vo_tests(<name>... LIBS ... [other vo_test options]): one test per name,
# each built from <name>.cpp, all with the same options: a folder lists its
# tests in one call.
function(vo_tests)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  set(names)
  set(options)
  set(in_options FALSE)
  foreach(arg IN LISTS T_UNPARSED_ARGUMENTS)
    if(arg MATCHES "^(XVFB|DBUS|TIMEOUT|LABELS)$")
      set(in_options TRUE)
    endif()
    if(in_options)
      list(APPEND options ${arg})
    else()
      list(APPEND names ${arg})
    endif()
  endforeach()
  foreach(name IN LISTS names)
    vo_test(${name} SOURCES ${name}.cpp LIBS ${T_LIBS} ${options})
  endforeach()
endfunction()

# vo_area(<target> LIBRARY <library> SOURCES ... [NO_PCH]): one area of a
# module library (gui/core, mod/services, ...): a static library of
# position-independent objects, compiled once. Each area's build file names
# what the area uses with target_link_libraries(<target> PUBLIC ...): the
# areas below it, Qt modules, other libraries; an area links none above it,
# so an object that reaches upwards fails to link in the tests, and
# tests/build/check_layers.cmake fails on an include that does. Includes are
# written from the library's root ("core/windows/rctqwindow.h"), which
# <library>_root carries. Every area reuses the library's one precompiled
# header (<library>_pch).
function(vo_area tgt)
  cmake_parse_arguments(A "NO_PCH" "LIBRARY" "SOURCES" ${ARGN})
  add_library(${tgt} STATIC ${A_SOURCES})
  target_link_libraries(${tgt} PUBLIC ${A_LIBRARY}_root)
  string(TOUPPER ${A_LIBRARY} lib_upper)
  target_compile_definitions(${tgt} PRIVATE ${lib_upper}_LIBRARY)
  if(A_NO_PCH)
    vo_target(${tgt} NO_PCH)
  else()
    # The library's one precompiled header, made with the least any area
    # defines (Qt Core): the compiler takes a header only where every macro
    # it was made with is defined alike.
    if(NOT TARGET ${A_LIBRARY}_pch)
      set(dummy ${CMAKE_BINARY_DIR}/${A_LIBRARY}_pch.cpp)
      if(NOT EXISTS ${dummy})
        file(WRITE ${dummy} "// The precompiled header's own translation unit.\n")
      endif()
      add_library(${A_LIBRARY}_pch STATIC ${dummy})
      target_link_libraries(${A_LIBRARY}_pch PRIVATE Qt5::Core)
      target_compile_definitions(${A_LIBRARY}_pch PRIVATE ${lib_upper}_LIBRARY)
      vo_target(${A_LIBRARY}_pch)
    endif()
    vo_target(${tgt} PCH_FROM ${A_LIBRARY}_pch)
  endif()
  set_property(GLOBAL APPEND PROPERTY VO_AREAS_${A_LIBRARY} ${tgt})
endfunction()

# vo_module_library(<library> ENTRY <area>): lib<library>.so made of the
# objects of every area declared with vo_area(... LIBRARY <library>), and
# <library>_static, the areas themselves, for the tests that need the whole
# library (through its entry area, which links every other). A test links
# either the shared library or areas, never both.
function(vo_module_library lib)
  cmake_parse_arguments(M "" "ENTRY" "" ${ARGN})
  get_property(areas GLOBAL PROPERTY VO_AREAS_${lib})
  set(objects)
  foreach(area IN LISTS areas)
    list(APPEND objects $<TARGET_OBJECTS:${area}>)
  endforeach()
  add_library(${lib} SHARED ${objects})
  set_target_properties(${lib} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  # The areas' archives bring their dependencies to the link line; their
  # objects are all in the library already, so no member is taken from them.
  target_link_libraries(${lib} PRIVATE ${areas})
  vo_target(${lib} NO_PCH)
  vo_bind_own_functions(${lib})
  add_library(${lib}_static INTERFACE)
  target_link_libraries(${lib}_static INTERFACE ${M_ENTRY})
endfunction()
