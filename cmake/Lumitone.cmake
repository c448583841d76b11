# Shared build rules: warnings in our own code (errors with LUMITONE_WERROR), one library per
# folder built from the folder's sources, thin executables.

set(LUMITONE_WARNINGS -Wall -Wextra -Wpedantic -Wshadow)
if(LUMITONE_WERROR)
  list(APPEND LUMITONE_WARNINGS -Werror)
endif()

function(lumitone_warnings target)
  target_compile_options(${target} PRIVATE ${LUMITONE_WARNINGS})
endfunction()

# lumitone_include_folder(TARGET SCOPE [FOLDER]): TARGET (and, with PUBLIC or INTERFACE, its
# users) may include the headers of FOLDER (the calling folder by default) as "<folder>/X.h",
# and no other folder of the tree. Each target gets an include root of its own under
# include/<target>/ in the build tree, holding one link to its folder: a library sees the
# headers of exactly the libraries it links, so an arrow the design has not got (the engine
# including the main window's headers) fails to compile.
function(lumitone_include_folder target scope)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 2)
    set(folder ${ARGV2})
  endif()
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${folder})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(REMOVE ${root}/${rel})
  file(CREATE_LINK ${folder} ${root}/${rel} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# lumitone_library(NAME [PUBLIC DEPS...] [PRIVATE DEPS...]): every .cpp/.h/.ui in the calling
# folder except main.cpp. PUBLIC: what the library's headers include; PRIVATE: what only its
# sources use.
function(lumitone_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE")
  # Dependencies named before any keyword are public (the older form of the call).
  list(PREPEND arg_PUBLIC ${arg_UNPARSED_ARGUMENTS})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${name} STATIC ${srcs})
    lumitone_include_folder(${name} PUBLIC)
    target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
    lumitone_warnings(${name})
    set_target_properties(${name} PROPERTIES AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/resources)
  else()
    add_library(${name} INTERFACE ${srcs})
    lumitone_include_folder(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${arg_PUBLIC} ${arg_PRIVATE})
  endif()
endfunction()

# Every library of the program, for tests, tools and benchmarks.
set(LUMITONE_ALL_LIBS lumitone_app lumitone_engine lumitone_sound lumitone_kit
    lumitone_resources lumitone_platform)

# lumitone_executable(NAME SOURCES...): a thin program linked against every library; it sees
# the headers of its own folder and of the libraries it links.
function(lumitone_executable name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ${LUMITONE_ALL_LIBS})
  lumitone_include_folder(${name} PRIVATE)
  lumitone_warnings(${name})
endfunction()

# lumitone_test(NAME SOURCES...): a GoogleTest executable with the common test main (an
# offscreen QApplication), every library, and one CTest test per test case, labelled unit.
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
                       LABELS unit DISCOVERY_TIMEOUT 60)
endfunction()
