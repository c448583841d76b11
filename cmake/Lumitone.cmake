# Shared build rules: warnings in our own code (errors with LUMITONE_WERROR), one library per
# folder built from the folder's sources, thin executables.

set(LUMITONE_WARNINGS -Wall -Wextra -Wpedantic -Wshadow)
if(LUMITONE_WERROR)
  list(APPEND LUMITONE_WARNINGS -Werror)
endif()

function(lumitone_warnings target)
  target_compile_options(${target} PRIVATE ${LUMITONE_WARNINGS})
endfunction()

# lumitone_library(NAME DEPS...): every .cpp/.h/.ui in the calling folder except main.cpp.
function(lumitone_library name)
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
    lumitone_warnings(${name})
    set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/resources)
  else()
    add_library(${name} INTERFACE ${srcs})
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# Every library of the program, for tests, tools and benchmarks.
set(LUMITONE_ALL_LIBS lumitone_app lumitone_engine lumitone_sound lumitone_kit
    lumitone_resources lumitone_platform)

# lumitone_executable(NAME SOURCES...): a thin program linked against every library.
function(lumitone_executable name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ${LUMITONE_ALL_LIBS})
  lumitone_warnings(${name})
endfunction()

# lumitone_test(NAME SOURCES...): a GoogleTest executable with the common test main (an
# offscreen QApplication), every library, and one CTest test per test case.
function(lumitone_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE lumitone_testmain lumitone_testsupport ${LUMITONE_ALL_LIBS}
                        GTest::gmock GTest::gtest Qt6::Test)
  target_compile_definitions(${name} PRIVATE
                             LUMITONE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             LUMITONE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  lumitone_warnings(${name})
  gtest_discover_tests(${name}
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120
                       DISCOVERY_TIMEOUT 60)
endfunction()
