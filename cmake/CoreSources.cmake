# The core library is every source file of the core folders (cmake/CoreFolders.txt);
# none of them holds Qt or window code (the desktop program's files are all under gui/).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/CoreFolders.txt)
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/CoreFolders.txt VELLICOR_CORE_DIRS REGEX "^[a-z]")
# The top folders, each of which may have a test program.
set(VELLICOR_CORE_TOP_DIRS)
foreach(dir ${VELLICOR_CORE_DIRS})
  if(NOT dir MATCHES "/")
    list(APPEND VELLICOR_CORE_TOP_DIRS ${dir})
  endif()
endforeach()
set(VELLICOR_CORE_SOURCES)
foreach(dir ${VELLICOR_CORE_DIRS})
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(APPEND VELLICOR_CORE_SOURCES ${found})
endforeach()
