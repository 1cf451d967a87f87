# The documentation of a Java library as Java libraries ship it beside their
# jar: velmara_javadoc_jar(<target> <jar name> <source root> <sources>...)
# runs javadoc over the sources and packs the pages into <jar name>.jar in the
# current build folder, built with everything else. The jar's path is the
# target's property JAR_FILE. Comments must be valid javadoc (doclint, all but
# the check for missing comments): a page that would come out broken fails the
# build.
function(velmara_javadoc_jar target jar_name source_root)
  set(pages ${CMAKE_CURRENT_BINARY_DIR}/${jar_name})
  set(jar ${CMAKE_CURRENT_BINARY_DIR}/${jar_name}.jar)
  add_custom_command(OUTPUT ${jar}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${pages} ${jar}
    COMMAND ${Java_JAVADOC_EXECUTABLE} -quiet -Xdoclint:all,-missing -encoding UTF-8 -d ${pages}
      -sourcepath ${source_root} ${ARGN}
    COMMAND ${Java_JAR_EXECUTABLE} --create --file ${jar} -C ${pages} .
    DEPENDS ${ARGN}
    COMMENT "Javadoc of ${jar_name}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${jar})
  set_target_properties(${target} PROPERTIES JAR_FILE ${jar})
endfunction()
