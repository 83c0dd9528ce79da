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

# vo_target(<target>): warnings, sanitizers and precompiled Qt headers.
function(vo_target tgt)
  target_compile_options(${tgt} PRIVATE ${VO_WARNINGS})
  target_compile_definitions(${tgt} PRIVATE QT_NO_FOREACH QT_DEPRECATED_WARNINGS_SINCE=0x050F00)
  if(VO_SANITIZE)
    target_compile_options(${tgt} PRIVATE ${VO_SAN_FLAGS})
    target_link_options(${tgt} PRIVATE -fsanitize=address,undefined)
  endif()
  cmake_parse_arguments(V "" "PCH_FROM" "" ${ARGN})
  if(VO_USE_PCH)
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

# vo_test(<name> SOURCES ... LIBS ... [LABELS ...] [XVFB]): one QtTest executable under CTest.
function(vo_test name)
  cmake_parse_arguments(T "XVFB" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test wexatestkit ${T_LIBS})
  if(TARGET vo_test_pch)
    vo_target(${name} PCH_FROM vo_test_pch)
  else()
    vo_target(${name})
  endif()
  if(T_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "xvfb;${T_LABELS}"
      ENVIRONMENT "QT_QPA_PLATFORM=xcb")
  else()
    add_test(NAME ${name} COMMAND ${name})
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
