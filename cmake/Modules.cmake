include(GoogleTest)

set(PELLMARK_TEST_SHARDS 4 CACHE STRING
  "Processes each test executable's shared run is split into (ctest runs them side by side)")

# Test support that makes a test unfit to share its process with others: it
# forks or kills, holds a lock from another process, limits the process, or
# counts what lies in the process's memory.
set(PELLMARK_OWN_PROCESS_MARKERS
  "fork\\(|kill\\(|setrlimit|prctl|sigaction|F_OFD_|FileSizeLimit|DbLockHolder|MemoryNeedle|RunInChild|PeakGrowthKiB")

# pellmark_own_process_filter(<out var> <test sources...>)
# The gtest filter of the tests that run in a process of their own: each TEST
# whose body uses a marker above, and every test of a file that uses one
# outside a TEST body (in a fixture or a helper). Editing a test source
# configures again, so the split follows the tests.
function(pellmark_own_process_filter out)
  set(patterns)
  foreach(source ${ARGN})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(STRINGS ${source} lines)
    set(current "")
    set(file_patterns)
    set(whole_file OFF)
    foreach(line IN LISTS lines)
      if(line MATCHES "^TEST(_F|_P)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\)")
        if(CMAKE_MATCH_1 STREQUAL "_P")
          set(current "*/${CMAKE_MATCH_2}.${CMAKE_MATCH_3}/*")
          list(APPEND file_patterns "*/${CMAKE_MATCH_2}.*")
        else()
          set(current "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
          list(APPEND file_patterns "${CMAKE_MATCH_2}.*")
        endif()
      elseif(line MATCHES "^}")
        set(current "")
      elseif(line MATCHES "${PELLMARK_OWN_PROCESS_MARKERS}")
        if(current STREQUAL "")
          set(whole_file ON)
        else()
          list(APPEND patterns ${current})
        endif()
      endif()
    endforeach()
    if(whole_file)
      list(APPEND patterns ${file_patterns})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES patterns)
  string(JOIN ":" filter ${patterns})
  set(${out} "${filter}" PARENT_SCOPE)
endfunction()

# pellmark_tests(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per module. CTest runs its tests in
# PELLMARK_TEST_SHARDS shared processes (<name>_shard_<k>), and each test
# that cannot share a process on its own (<name>.<Suite>.<Test>). Window
# tests run on Qt's offscreen platform so they need no display.
function(pellmark_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)

  pellmark_own_process_filter(own ${ARG_SOURCES})
  set(shared_args)
  if(own)
    set(shared_args "--gtest_filter=-${own}")
    gtest_discover_tests(${name}
      TEST_FILTER "${own}"
      TEST_PREFIX "${name}."
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  math(EXPR last "${PELLMARK_TEST_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}_shard_${shard} COMMAND ${name} ${shared_args})
    set_tests_properties(${name}_shard_${shard} PROPERTIES ENVIRONMENT
      "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${PELLMARK_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# pellmark_module(<name> [QT] LIBS <targets...> TEST_LIBS <targets...>)
# A library from the folder's *.cc files and, when tests/ holds any, its test
# executable <name>_tests. A folder without sources stops the configure.
function(pellmark_module name)
  cmake_parse_arguments(ARG "QT" "" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  # Headers are listed too, so AUTOMOC sees a new Q_OBJECT header at once.
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    message(FATAL_ERROR "${name}: no sources in ${CMAKE_CURRENT_SOURCE_DIR}")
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

# pellmark_forbid_links(<target> <modules...>)
# Stops the configure when <target> reaches any of <modules> through its
# libraries, however indirectly.
function(pellmark_forbid_links target)
  set(queue ${target})
  set(seen)
  while(queue)
    list(POP_FRONT queue item)
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item IN_LIST ARGN)
      message(FATAL_ERROR "${target} must not link ${item}")
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(links ${item} LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
  endwhile()
endfunction()
