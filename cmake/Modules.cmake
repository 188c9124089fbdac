include(GoogleTest)

# pellmark_tests(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per module, registered with CTest. Window tests
# run on Qt's offscreen platform so they need no display.
function(pellmark_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# pellmark_module(<name> [QT] LIBS <targets...> TEST_LIBS <targets...>)
# A library from the folder's *.cc files and, when tests/ holds any, its test
# executable <name>_tests.
function(pellmark_module name)
  cmake_parse_arguments(ARG "QT" "" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  # Headers are listed too, so AUTOMOC sees a new Q_OBJECT header at once.
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    # A module not written yet: an empty interface keeps its users linking.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} ${sources} ${headers})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cc)
  if(tests)
    pellmark_tests(${name}_tests SOURCES ${tests} LIBS ${name} ${ARG_TEST_LIBS})
    if(ARG_QT)
      set_target_properties(${name}_tests PROPERTIES AUTOMOC ON)
    endif()
  endif()
endfunction()

# pellmark_screen_tests(<test executable> <gtest filter>)
# Runs the filtered window tests again on an offscreen 1600 x 900 screen: once
# scaled by 1.5 (a 1067 x 600 desktop), once with 144-dpi fonts in unscaled
# pixels, where text grows; and on a 1366 x 768 screen scaled by 1.5 (a
# 910 x 512 desktop).
function(pellmark_screen_tests target filter)
  set(screens ${CMAKE_SOURCE_DIR}/testing/gui/screens)
  set(runs "scale_1_5|wide_96dpi.json|QT_SCALE_FACTOR=1.5" "fonts_144dpi|wide_144dpi.json|QT_ENABLE_HIGHDPI_SCALING=0"
      "small_scale_1_5|small_96dpi.json|QT_SCALE_FACTOR=1.5")
  foreach(run ${runs})
    string(REPLACE "|" ";" parts "${run}")
    list(GET parts 0 suffix)
    list(GET parts 1 screen)
    list(GET parts 2 scaling)
    add_test(NAME ${target}_${suffix} COMMAND ${target} --gtest_filter=${filter})
    set_tests_properties(${target}_${suffix} PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen:configfile=${screens}/${screen};${scaling}")
  endforeach()
endfunction()
