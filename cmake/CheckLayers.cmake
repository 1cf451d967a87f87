# Run at build time (cmake -P) by the target velmara_layers: fails when a
# file of one layer includes a file of a layer above it. Reads LAYERS (the
# layers from the ground up, separated by ';' after '|' was put for it) as
# "name=folder,folder" entries, ROOT (the source tree) and STAMP (touched
# when every include keeps to its layer or below).
string(REPLACE "|" ";" _layers "${LAYERS}")
set(_folders)
set(_index 0)
foreach(_layer IN LISTS _layers)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${_layer}")
  set(_name_${_index} ${CMAKE_MATCH_1})
  string(REPLACE "," ";" _dirs "${CMAKE_MATCH_2}")
  foreach(_dir IN LISTS _dirs)
    list(APPEND _folders ${_dir})
    set(_layer_of_${_dir} ${_index})
  endforeach()
  math(EXPR _index "${_index} + 1")
endforeach()
# The longest folder first: a file is in the layer of the deepest folder
# that holds it (src/foundation/Math before src).
list(SORT _folders COMPARE STRING ORDER DESCENDING)

# The layer index of a path relative to ROOT, or "" outside every layer.
function(_layer_of path out)
  set(${out} "" PARENT_SCOPE)
  foreach(_dir IN LISTS _folders)
    if(path STREQUAL _dir OR path MATCHES "^${_dir}/")
      set(${out} ${_layer_of_${_dir}} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(_faults)
foreach(_dir IN LISTS _folders)
  file(GLOB_RECURSE _files RELATIVE ${ROOT} ${ROOT}/${_dir}/*.h ${ROOT}/${_dir}/*.hpp ${ROOT}/${_dir}/*.cpp
    ${ROOT}/${_dir}/*.c)
  foreach(_file IN LISTS _files)
    _layer_of(${_file} _own)
    if(NOT _own STREQUAL _layer_of_${_dir})
      continue()  # a deeper folder's file, checked there
    endif()
    file(STRINGS ${ROOT}/${_file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    get_filename_component(_here ${_file} DIRECTORY)
    foreach(_line IN LISTS _includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" _name "${_line}")
      set(_target)
      if(_name MATCHES "\\.pb\\.h$")
        set(_target proto/${_name})  # generated into the build tree
      else()
        foreach(_base ${_here} . include src)
          if(EXISTS ${ROOT}/${_base}/${_name})
            file(RELATIVE_PATH _target ${ROOT} ${ROOT}/${_base}/${_name})
            break()
          endif()
        endforeach()
      endif()
      if(NOT _target)
        continue()
      endif()
      _layer_of(${_target} _theirs)
      if(NOT _theirs STREQUAL "" AND _theirs GREATER _own)
        list(APPEND _faults "${_file} (${_name_${_own}}) includes ${_name} (${_name_${_theirs}})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_faults)
  list(JOIN _faults "\n  " _text)
  message(FATAL_ERROR "Includes that run up a layer (a layer may include only itself and the layers "
    "below it):\n  ${_text}")
endif()
file(TOUCH ${STAMP})
