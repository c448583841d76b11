# Reads every #include of the program's folders and fails on an arrow the design has not got.
#
#   cmake -DSOURCE_DIR=<tree> -DQT_HEADERS=<Qt's include root> [-DEXPECT=<file>] -P CheckLayers.cmake
#
# The layers, bottom up: platform (the stand-ins for the system's services: the only folder that
# includes the sound server's, the JPEG decoder's and FFmpeg's headers), resources, then kit and
# sound side by side, engine (Qt GUI only, no widgets), app above them all, and the tools on
# top. The build's include folders keep the arrows between our own folders; this check adds
# what they cannot see (system libraries' headers, Qt's modules) and the loops between the
# files of one library, which the compiler accepts.
#
# With EXPECT, the check passes only when the violations it finds are exactly the lines of that
# file: the check's own test runs it on a tree with known faults.

cmake_minimum_required(VERSION 3.25)

# folder | our folders it may include | Qt modules | other libraries (pulse jpeg ffmpeg x11 gtest)
set(rules
    "platform|platform|Core Gui Widgets Network|pulse jpeg ffmpeg x11"
    "kit|kit platform|Core Gui Widgets|"
    "sound|sound platform|Core Gui Widgets|"
    "engine|engine|Core Gui|"
    "app|app engine sound kit platform|Core Gui Widgets|"
    "tools/art|tools/art|Core Gui|"
    "tools/glyphs|tools/glyphs kit platform|Core Gui Widgets|"
    "tools/render|tools/render app engine sound kit platform|Core Gui Widgets|"
    "tools/demo-sound|tools/demo-sound app engine sound kit platform|Core Gui Widgets|"
    "tools/capture-probe|tools/capture-probe sound platform tests/testserver tests/common|Core Gui Widgets|"
    "tests/support|tests/support platform|Core Gui|"
    "tests/common|tests/common platform|Core Gui Widgets Test|gtest"
    "tests/testserver|tests/testserver tests/common|Core|")
# The engine's own sources may use the platform's random generator; its headers may not.
set(engine_sources_may platform)
# Folders whose files may not include each other in a loop.
set(acyclic platform kit sound engine)

if(NOT SOURCE_DIR OR NOT QT_HEADERS)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=... -DQT_HEADERS=... [-DEXPECT=...] -P CheckLayers.cmake")
endif()

file(GLOB qt_module_dirs LIST_DIRECTORIES true ${QT_HEADERS}/Qt*)
set(violations)

# The Qt module (Core, Gui, ...) whose folder holds header name; empty when none does.
function(qt_module name out)
  set(found "")
  foreach(dir ${qt_module_dirs})
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/${name})
      get_filename_component(mod ${dir} NAME)
      string(REGEX REPLACE "^Qt" "" found ${mod})
      break()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The other library a system header belongs to (pulse, jpeg, ffmpeg, x11, gtest); empty for
# the C and C++ libraries and the system's own headers.
function(library_of header out)
  set(lib "")
  if(header MATCHES "^pulse/")
    set(lib pulse)
  elseif(header MATCHES "^(jpeglib|jerror|jconfig|jmorecfg)\\.h$")
    set(lib jpeg)
  elseif(header MATCHES "^lib(av|sw)[a-z]*/")
    set(lib ffmpeg)
  elseif(header MATCHES "^(X11|xcb)/")
    set(lib x11)
  elseif(header MATCHES "^(gtest|gmock)/")
    set(lib gtest)
  endif()
  set(${out} "${lib}" PARENT_SCOPE)
endfunction()

set(units_all)
foreach(rule ${rules})
  string(REPLACE "|" ";" fields "${rule}")
  list(GET fields 0 folder)
  list(GET fields 1 ours)
  list(GET fields 2 modules)
  list(GET fields 3 libraries)
  separate_arguments(ours)
  separate_arguments(modules)
  separate_arguments(libraries)
  file(GLOB files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  list(SORT files)
  foreach(file ${files})
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include")
    get_filename_component(unit ${file} NAME_WE)
    set(unit "${folder}/${unit}")
    foreach(line ${lines})
      if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      set(quote "${CMAKE_MATCH_1}")
      set(header "${CMAKE_MATCH_2}")
      if(quote STREQUAL "\"")
        if(header MATCHES "^ui_[A-Za-z0-9_]+\\.h$" AND folder STREQUAL "app")
          continue() # a form's generated class
        endif()
        get_filename_component(to ${header} DIRECTORY)
        set(allowed ${ours})
        if(folder STREQUAL "engine" AND file MATCHES "\\.cpp$")
          list(APPEND allowed ${engine_sources_may})
        endif()
        if(to STREQUAL "")
          list(APPEND violations "${file}: includes \"${header}\" (name its folder)")
        elseif(NOT to IN_LIST allowed)
          list(APPEND violations "${file}: includes \"${header}\" (${folder} may not reach ${to})")
        elseif(to STREQUAL folder)
          get_filename_component(target ${header} NAME_WE)
          set(target "${folder}/${target}")
          if(NOT target STREQUAL unit)
            list(APPEND "arrows_${unit}" ${target})
          endif()
        endif()
      elseif(header MATCHES "^Qt([A-Za-z]+)/" OR header MATCHES "^Q")
        if(header MATCHES "^Qt([A-Za-z]+)/")
          set(mod ${CMAKE_MATCH_1})
        else()
          qt_module(${header} mod)
        endif()
        if(mod STREQUAL "")
          list(APPEND violations "${file}: includes <${header}> (no Qt module has it)")
        elseif(NOT mod IN_LIST modules)
          list(APPEND violations "${file}: includes <${header}> (${folder} may not use Qt ${mod})")
        endif()
      else()
        library_of(${header} lib)
        if(NOT lib STREQUAL "" AND NOT lib IN_LIST libraries)
          list(APPEND violations "${file}: includes <${header}> (${folder} may not use ${lib})")
        endif()
      endif()
    endforeach()
    if(folder IN_LIST acyclic)
      list(APPEND units_all ${unit})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES units_all)

# Loops: take away, again and again, every unit whose includes all lead to units already taken
# away; what is left lies on a loop or leads into one.
set(left ${units_all})
set(changed TRUE)
while(changed)
  set(changed FALSE)
  set(next)
  foreach(unit ${left})
    set(open FALSE)
    foreach(to ${arrows_${unit}})
      if(to IN_LIST left)
        set(open TRUE)
        break()
      endif()
    endforeach()
    if(open)
      list(APPEND next ${unit})
    else()
      set(changed TRUE)
    endif()
  endforeach()
  set(left ${next})
endwhile()
# Report only the units on a loop: those that reach themselves within what is left.
foreach(unit ${left})
  set(seen)
  set(frontier ${arrows_${unit}})
  set(onloop FALSE)
  while(frontier)
    list(POP_FRONT frontier to)
    if(to STREQUAL unit)
      set(onloop TRUE)
      break()
    endif()
    if(to IN_LIST seen OR NOT to IN_LIST left)
      continue()
    endif()
    list(APPEND seen ${to})
    list(APPEND frontier ${arrows_${to}})
  endwhile()
  if(onloop)
    list(APPEND violations "${unit}: includes and is included in a loop")
  endif()
endforeach()

list(SORT violations)
if(DEFINED EXPECT)
  file(STRINGS ${EXPECT} expected)
  list(SORT expected)
  if(NOT violations STREQUAL expected)
    string(REPLACE ";" "\n  " got "${violations}")
    string(REPLACE ";" "\n  " want "${expected}")
    message(FATAL_ERROR "the check found:\n  ${got}\nbut the tree's known faults are:\n  ${want}")
  endif()
  list(LENGTH violations n)
  message(STATUS "the check finds exactly the ${n} known faults")
elseif(violations)
  string(REPLACE ";" "\n  " text "${violations}")
  message(FATAL_ERROR "includes that break the layers:\n  ${text}")
else()
  message(STATUS "every include follows the layers")
endif()
