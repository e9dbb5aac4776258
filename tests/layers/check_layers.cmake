# Checks that every project include points down the layers:
#   cmake -DSOURCE_DIR=<repository> -P check_layers.cmake
# Each folder lists the folders it may include besides itself. A folder not
# listed here, or an include of a folder it does not allow, fails the check
# with the file. Whatever the table says, src/platform (the GTK backend
# included) may include no other folder of src/: the window layers stand on
# the system alone.
# It also checks that no unit below the engine shows a message box: those
# folders return notices (base/notice.h) instead. Only the window layer in
# platform/ draws the box itself.

set(allowed_platform "")
set(allowed_platform/gtk platform)
set(allowed_base platform)
set(allowed_bfar base platform)
set(allowed_frame base platform)
set(allowed_rom bfar base platform)
set(allowed_romimage rom base platform)
set(allowed_objects frame base platform)
set(allowed_music base platform)
set(allowed_level objects music rom bfar frame base platform)
set(allowed_import level objects music rom bfar frame base platform)
set(allowed_engine import level objects music rom bfar frame base platform)
# The program's start-up sits on top of everything, the GTK window included.
set(allowed_app engine import level objects music rom bfar frame base platform/gtk platform)
# Outside src/: the tools see everything below the engine; the plug-ins see
# only the module records of the music host.
set(allowed_tools romimage import level objects music rom bfar frame base platform)
set(allowed_plugins music)

# The folders below the engine that may not call a message-box function.
set(boxless base bfar frame rom romimage objects music level import)
set(box_call "(^|[^A-Za-z0-9_])(show_message_box|show_notices?|Error_Message|File_Open_Error|abort_on_error|allegro_message|MessageBox)[ \t]*\\(|->[ \t]*message_box[ \t]*\\(")

set(failures "")
foreach(top src tools plugins)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}/${top}
       ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.cpp)
  foreach(file ${files})
    get_filename_component(folder ${file} DIRECTORY)
    if(top STREQUAL "src")
      # platform/gtk is a layer of its own; other sub-folders belong to their parent.
      if(NOT folder MATCHES "^platform/gtk")
        string(REGEX REPLACE "/.*" "" folder "${folder}")
      else()
        set(folder platform/gtk)
      endif()
    else()
      set(folder ${top})
    endif()
    if(NOT DEFINED allowed_${folder})
      list(APPEND failures "${top}/${file}: folder '${folder}' has no place in the layers")
      continue()
    endif()
    if(top STREQUAL "src")
      list(FIND boxless ${folder} below_engine)
      if(NOT below_engine EQUAL -1)
        file(STRINGS ${SOURCE_DIR}/${top}/${file} calls REGEX "${box_call}")
        foreach(call ${calls})
          string(STRIP "${call}" call)
          string(REPLACE ";" "," call "${call}")
          if(NOT call MATCHES "^//")
            list(APPEND failures "${top}/${file}: ${folder} shows a message box: ${call}")
          endif()
        endforeach()
      endif()
    endif()
    file(STRINGS ${SOURCE_DIR}/${top}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" header "${line}")
      if(NOT header MATCHES "/")
        continue()  # a header beside the file
      endif()
      if(header MATCHES "^platform/gtk/")
        set(target platform/gtk)
      else()
        string(REGEX REPLACE "/.*" "" target "${header}")
      endif()
      if(NOT EXISTS ${SOURCE_DIR}/src/${header})
        continue()  # not one of ours
      endif()
      if(target STREQUAL folder)
        continue()
      endif()
      if(top STREQUAL "src" AND folder MATCHES "^platform" AND NOT target MATCHES "^platform")
        list(APPEND failures "${top}/${file}: platform may include no other folder of src/ (${header})")
        continue()
      endif()
      list(FIND allowed_${folder} ${target} found)
      if(found EQUAL -1)
        list(APPEND failures "${top}/${file}: ${folder} may not include ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()

# One unit reads Allegro's key state: the controls snapshot. Others may only
# set it (the window layer's keyboard driver).
set(key_reader "src/frame/controls.cpp")
foreach(top src tools)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.cpp)
  foreach(file ${files})
    if(file STREQUAL key_reader)
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "key\\[")
    foreach(line ${lines})
      string(REGEX REPLACE "//.*" "" code "${line}")
      string(REGEX REPLACE "(^|[^A-Za-z0-9_])key\\[[^]]*\\][ \t]*=[^=]" "\\1" code "${code}")
      if(code MATCHES "(^|[^A-Za-z0-9_])key\\[")
        list(APPEND failures "${file}: reads key[], which only ${key_reader} reads (frame/controls.h)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Against the layers:\n${text}")
endif()
message(STATUS "Every include points down the layers, and no unit below the engine shows a message box.")
