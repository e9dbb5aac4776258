# Checks that every mutable global declared in src/base is shared:
#   cmake -DSOURCE_DIR=<repository> -P check_owners.cmake
# A global that the units of one folder alone use belongs in that folder. For
# each `extern` in a header of src/base that is not const, the folders of src/
# whose units name it are counted, leaving out the header that declares it and
# the unit beside it that defines it. One folder other than base fails the
# check with the global, its header and the folder; a global that only its own
# module in base uses is base's own.

file(GLOB headers RELATIVE ${SOURCE_DIR}/src/base ${SOURCE_DIR}/src/base/*.h)
file(GLOB_RECURSE units RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)

# Each unit's text without its line comments, read once.
foreach(unit ${units})
  file(READ ${SOURCE_DIR}/src/${unit} code)
  string(REGEX REPLACE "//[^\n]*" "" code "${code}")
  string(MAKE_C_IDENTIFIER ${unit} key)
  set(code_${key} "${code}")
endforeach()

set(failures "")
set(checked 0)
foreach(header ${headers})
  get_filename_component(stem ${header} NAME_WE)
  file(STRINGS ${SOURCE_DIR}/src/base/${header} externs REGEX "^extern[ \t]")
  foreach(decl ${externs})
    string(REGEX REPLACE "//.*$" "" decl "${decl}")
    if(decl MATCHES "(^|[^A-Za-z0-9_])const([^A-Za-z0-9_]|$)" OR decl MATCHES "\\(")
      continue()  # a constant or a function
    endif()
    if(NOT decl MATCHES "([A-Za-z_][A-Za-z0-9_]*)[ \t]*(\\[[^]]*\\])?[ \t]*;")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    math(EXPR checked "${checked} + 1")
    set(folders "")
    foreach(unit ${units})
      if(unit STREQUAL "base/${header}" OR unit STREQUAL "base/${stem}.cpp")
        continue()
      endif()
      string(MAKE_C_IDENTIFIER ${unit} key)
      # The name itself, not a member or a longer name that ends in it.
      if("${code_${key}}" MATCHES "(^|[^A-Za-z0-9_.>:])${name}([^A-Za-z0-9_]|$)")
        string(REGEX REPLACE "/.*" "" folder "${unit}")
        list(APPEND folders ${folder})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES folders)
    list(LENGTH folders n)
    if(n EQUAL 1 AND NOT folders STREQUAL "base")
      list(APPEND failures "${name} (src/base/${header}): only src/${folders} uses it, so it belongs there")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "No mutable global found in src/base: the check reads nothing.")
endif()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Globals in src/base that one folder alone uses:\n${text}")
endif()
message(STATUS "Each of the ${checked} mutable globals in src/base is shared or base's own.")
