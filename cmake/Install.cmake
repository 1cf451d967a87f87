# What `cmake --install` puts under the prefix: the core library and
# libVelmaraJNI.so, the public headers (include/RenderEngine/ and every
# header they include, nothing else), the Java classes as velmara.jar, the
# resource folder as share/velmara/, and the CMake package that
# find_package(Velmara) reads.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELMARA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Velmara)
set(VELMARA_DATA_DIR ${CMAKE_INSTALL_DATADIR}/velmara)
set(VELMARA_JAR_DIR ${CMAKE_INSTALL_DATADIR}/java)

# The static core carries its link interface: the protobuf messages and the
# dependency target are installed and exported with it.
set_target_properties(velmara_core PROPERTIES EXPORT_NAME core)
set_target_properties(velmara_proto PROPERTIES EXPORT_NAME proto)
set_target_properties(velmara_deps PROPERTIES EXPORT_NAME dependencies)
set_target_properties(VelmaraJNI PROPERTIES EXPORT_NAME jni)
install(TARGETS velmara_core velmara_proto velmara_deps VelmaraJNI
  EXPORT VelmaraTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT VelmaraTargets NAMESPACE Velmara:: DESTINATION ${VELMARA_CMAKE_DIR})

# The public headers: follows the quoted #include lines from
# include/RenderEngine/ through the folders the core's headers are found in.
# A message header generated from proto/<name>.proto is taken from the build
# tree, and the headers of the schemas it imports with it.
function(velmara_install_public_headers)
  set(roots ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  file(GLOB queue RELATIVE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/include/RenderEngine/*.h)
  set(done)
  while(queue)
    list(POP_FRONT queue name)
    if(name IN_LIST done)
      continue()
    endif()
    list(APPEND done ${name})
    set(path)
    set(scan)
    set(schema)
    if(name MATCHES "^([^/]+)\\.pb\\.h$")
      set(schema ${PROJECT_SOURCE_DIR}/proto/${CMAKE_MATCH_1}.proto)
    endif()
    if(schema AND EXISTS ${schema})
      set(path ${PROJECT_BINARY_DIR}/proto/${name})
      file(STRINGS ${schema} imports REGEX "^import[ \t]+\"")
      foreach(line IN LISTS imports)
        string(REGEX REPLACE "^import[ \t]+\"([^\"]+)\\.proto\".*" "\\1.pb.h" header "${line}")
        list(APPEND queue ${header})
      endforeach()
    else()
      foreach(root IN LISTS roots)
        if(EXISTS ${root}/${name})
          set(path ${root}/${name})
          set(scan ${path})
          break()
        endif()
      endforeach()
    endif()
    if(NOT path)
      message(FATAL_ERROR "A public header includes \"${name}\", which is not a header of the project")
    endif()
    if(scan)
      file(STRINGS ${scan} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
        list(APPEND queue ${header})
      endforeach()
    endif()
    get_filename_component(folder ${name} DIRECTORY)
    install(FILES ${path} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder})
    # A change to any of them changes what is installed.
    if(scan)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${scan})
    endif()
  endwhile()
endfunction()
velmara_install_public_headers()

get_target_property(_velmara_jar velmara_java JAR_FILE)
install(FILES ${_velmara_jar} DESTINATION ${VELMARA_JAR_DIR} RENAME velmara.jar)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${VELMARA_DATA_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VelmaraConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VelmaraConfig.cmake
  INSTALL_DESTINATION ${VELMARA_CMAKE_DIR}
  PATH_VARS VELMARA_DATA_DIR VELMARA_JAR_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VelmaraConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/VelmaraConfig.cmake
  ${PROJECT_BINARY_DIR}/VelmaraConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/VelmaraDependencies.cmake
  DESTINATION ${VELMARA_CMAKE_DIR})
