# Install helpers shared by the programs, and the files every install carries:
# the licence, the copyright summary and the changelog.
include(GNUInstallDirs)
# Directories made by the install get the usual modes whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(VELLICOR_HOMEPAGE "https://vellicor.org" CACHE STRING "The project's home page (metainfo, package)")
set(VELLICOR_SCREENSHOTS "${VELLICOR_HOMEPAGE}/screenshots" CACHE STRING "Where docs/screenshots are published")
find_program(GZIP_PROGRAM gzip REQUIRED)

# The package build (scripts/package.sh): Debian's compiler and linker flags from
# dpkg-buildflags, with every hardening feature on (stack protector, fortify,
# format checks, RELRO and bind-now, PIE).
option(VELLICOR_DEBIAN_FLAGS "Build with the flags of dpkg-buildflags (hardening=+all)" OFF)
if(VELLICOR_DEBIAN_FLAGS)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  function(vellicor_buildflags name out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${name}
                    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(${out} "${value}" PARENT_SCOPE)
  endfunction()
  vellicor_buildflags(CPPFLAGS cppflags)
  vellicor_buildflags(CFLAGS cflags)
  vellicor_buildflags(CXXFLAGS cxxflags)
  vellicor_buildflags(LDFLAGS ldflags)
  string(APPEND CMAKE_C_FLAGS " ${cppflags} ${cflags}")
  string(APPEND CMAKE_CXX_FLAGS " ${cppflags} ${cxxflags}")
  foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${ldflags}")
  endforeach()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()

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
