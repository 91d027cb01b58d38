# Install helpers shared by the programs, and the files every install carries:
# the licence, the copyright summary and the changelog.
include(GNUInstallDirs)
# Directories made by the install get the usual modes whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(VELLICOR_HOMEPAGE "https://vellicor.org" CACHE STRING "The project's home page (metainfo, package)")
set(VELLICOR_SCREENSHOTS "${VELLICOR_HOMEPAGE}/screenshots" CACHE STRING "Where docs/screenshots are published")
find_program(GZIP_PROGRAM gzip REQUIRED)

# Installs a manual page compressed, as man finds it and Debian packages want it
# (gzip -n: no name or time inside, so the result is the same on every build).
function(vellicor_install_man_page source)
  get_filename_component(name ${source} NAME)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${name})
  set(out ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9n -c ${source} > ${out}
    DEPENDS ${source} VERBATIM)
  add_custom_target(man_${name} ALL DEPENDS ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

set(VELLICOR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vellicor)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP_PROGRAM} -9n -c ${PROJECT_SOURCE_DIR}/docs/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright ${PROJECT_BINARY_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/docs/json.md
        DESTINATION ${VELLICOR_DOC_DIR})
