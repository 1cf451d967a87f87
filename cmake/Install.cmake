# What `cmake --install` puts under the prefix: the core library and
# libVelmaraJNI.so, the public headers (include/RenderEngine/ and every
# header they include, nothing else), the Java classes as velmara.jar with
# their documentation in velmara-javadoc.jar, the
# resource folder as share/velmara/ with links to the label fonts in its
# fonts/ and the built-in documents in its documents/, the examples' GL helper, and the CMake package that
# find_package(Velmara) reads. The target velmara_package builds all of it;
# with --strip the libraries lose their debug information.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/LabelFonts.cmake)

set(VELMARA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Velmara)
set(VELMARA_DATA_DIR ${CMAKE_INSTALL_DATADIR}/velmara)
set(VELMARA_JAR_DIR ${CMAKE_INSTALL_DATADIR}/java)

# The static core carries its link interface: the layers below it, the
# protobuf messages and the dependency target are installed and exported
# with it.
set_target_properties(velmara_core PROPERTIES EXPORT_NAME core)
set_target_properties(velmara_engine PROPERTIES EXPORT_NAME engine)
set_target_properties(velmara_gpu PROPERTIES EXPORT_NAME gpu)
set_target_properties(velmara_config PROPERTIES EXPORT_NAME config)
set_target_properties(velmara_cache PROPERTIES EXPORT_NAME cache)
set_target_properties(velmara_url PROPERTIES EXPORT_NAME url)
set_target_properties(velmara_math PROPERTIES EXPORT_NAME math)
set_target_properties(velmara_foundation PROPERTIES EXPORT_NAME foundation)
set_target_properties(velmara_proto PROPERTIES EXPORT_NAME proto)
set_target_properties(velmara_deps PROPERTIES EXPORT_NAME dependencies)
set_target_properties(VelmaraJNI PROPERTIES EXPORT_NAME jni)
set_target_properties(velmara_headless_egl PROPERTIES EXPORT_NAME headless_egl)
set_target_properties(VelmaraHeadlessGl PROPERTIES EXPORT_NAME headless_gl)
install(TARGETS velmara_core velmara_engine velmara_gpu velmara_config velmara_cache velmara_url velmara_math velmara_foundation velmara_proto velmara_deps VelmaraJNI
    velmara_headless_egl VelmaraHeadlessGl
  EXPORT VelmaraTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT VelmaraTargets NAMESPACE Velmara:: DESTINATION ${VELMARA_CMAKE_DIR})
add_custom_target(velmara_package)
add_dependencies(velmara_package velmara_core velmara_engine velmara_gpu velmara_config velmara_cache velmara_url velmara_math velmara_foundation velmara_proto VelmaraJNI
  velmara_java velmara_java_javadoc
  VelmaraHeadlessGl velmara_headless_gl velmara_headless_gl_javadoc velmara_documents)

# --strip strips the shared library alone; the archives keep the symbols a
# link needs and lose their debug information, most of their size.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(_archive $<TARGET_FILE_NAME:velmara_core> $<TARGET_FILE_NAME:velmara_engine>
        $<TARGET_FILE_NAME:velmara_gpu>
        $<TARGET_FILE_NAME:velmara_config> $<TARGET_FILE_NAME:velmara_cache>
        $<TARGET_FILE_NAME:velmara_url> $<TARGET_FILE_NAME:velmara_math>
        $<TARGET_FILE_NAME:velmara_foundation> $<TARGET_FILE_NAME:velmara_proto>)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/\${_archive}\" RESULT_VARIABLE _stripped)
      if(NOT _stripped EQUAL 0)
        message(FATAL_ERROR \"Cannot strip \${_archive}\")
      endif()
    endforeach()
  endif()
")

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
get_target_property(_velmara_javadoc velmara_java_javadoc JAR_FILE)
install(FILES ${_velmara_javadoc} DESTINATION ${VELMARA_JAR_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/ DESTINATION ${VELMARA_DATA_DIR})
# The built-in documents, which a host's own documents change.
install(FILES ${VELMARA_DOCUMENTS_DIR}/view.json ${VELMARA_DOCUMENTS_DIR}/engine.json
  DESTINATION ${VELMARA_DATA_DIR}/documents)
# The label fonts, where the host services' glyph source looks for them.
foreach(_font IN LISTS VELMARA_LABEL_FONTS)
  string(REPLACE "=" ";" _font ${_font})
  list(GET _font 0 _file)
  list(GET _font 1 _target)
  install(CODE "
    set(_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VELMARA_DATA_DIR}/fonts/${_file}\")
    if(NOT EXISTS \"${_target}\")
      message(WARNING \"${_target} is missing: labels in ${_file} are not drawn\")
    endif()
    message(STATUS \"Installing: \${_link} -> ${_target}\")
    get_filename_component(_folder \"\${_link}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${_folder}\")
    file(CREATE_LINK \"${_target}\" \"\${_link}\" SYMBOLIC)
  ")
endforeach()

# The examples' GL helper: the C++ header, and the Java class beside
# velmara.jar (its native library is installed with the targets).
install(FILES ${PROJECT_SOURCE_DIR}/examples/common/HeadlessEgl.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/HeadlessEgl)
get_target_property(_headless_jar velmara_headless_gl JAR_FILE)
get_target_property(_headless_javadoc velmara_headless_gl_javadoc JAR_FILE)
install(FILES ${_headless_jar} ${_headless_javadoc} DESTINATION ${VELMARA_JAR_DIR})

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
