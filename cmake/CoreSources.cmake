# The core library is every source file of the core folders; none of them holds
# Qt or window code (the desktop program's files are all under gui/).
set(VELLICOR_CORE_DIRS app common common/posix image fat exfat iso udf extract drives drives/linux capture shell container records)
set(VELLICOR_CORE_SOURCES)
foreach(dir ${VELLICOR_CORE_DIRS})
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(APPEND VELLICOR_CORE_SOURCES ${found})
endforeach()
