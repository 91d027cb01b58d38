# The core library is every non-window source file of the core folders.
# Window files (fm_*) belong to the desktop program only.
set(VELLICOR_CORE_DIRS app common common/posix image fat exfat iso extract drives drives/linux capture shell)
set(VELLICOR_CORE_SOURCES)
foreach(dir ${VELLICOR_CORE_DIRS})
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(FILTER found EXCLUDE REGEX "/fm_[^/]*$")
  list(APPEND VELLICOR_CORE_SOURCES ${found})
endforeach()
