# cpack -G DEB: vellicor_VERSION_ARCH.deb from the install tree, its library
# dependencies found by dpkg-shlibdeps, the binaries stripped and their debug
# symbols in a separate vellicor-dbgsym package.
set(CPACK_PACKAGE_NAME vellicor)
set(CPACK_PACKAGE_VENDOR "The Vellicor developers")
set(CPACK_PACKAGE_CONTACT "The Vellicor developers <developers@vellicor.org>" CACHE STRING "Package maintainer")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "browse and extract disk images; capture and write drives")
set(CPACK_PACKAGE_DESCRIPTION
    "Vellicor opens floppy, hard disk and CD images, shows their folders and files,\n"
    "and extracts them. It reads FAT12, FAT16, FAT32, exFAT and ext2/3/4 file systems, CD and\n"
    "DVD images with ISO 9660, Joliet, Rock Ridge, zisofs and El Torito boot records,\n"
    "and UDF, plain or inside an MBR or GPT partition table, stored raw, split,\n"
    "compressed (.gz, .xz, .zst, .bz2), as qcow2, VMDK, VDI, VHD or Android sparse\n"
    "images, or as CD image sets (.cue, .ccd, .chd). It also captures drives into\n"
    "image files and writes images back onto drives.\n"
    "\n"
    "The package holds the desktop program vellicor (Qt 6) and the command-line\n"
    "tool vellicor-cli.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_HOMEPAGE_URL "${VELLICOR_HOMEPAGE}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The DEB generator moves the debug information into the dbgsym package and
# strips what it leaves; CPACK_STRIP_FILES would strip first and leave it none.
set(CPACK_STRIP_FILES OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# A normal user captures and writes drives through UDisks2, which polkit allows.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udisks2, polkitd")
# The completion of vellicor-cli works once bash-completion is there.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
if(VELLICOR_GUI)
  # Qt finds its window-system plugins at run time, so shlibdeps cannot see them.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  string(APPEND CPACK_DEBIAN_PACKAGE_RECOMMENDS ", shared-mime-info, adwaita-icon-theme")
else()
  # vellicor-cli loads ICU, the codecs, libcrypto and libudev when first called,
  # so shlibdeps cannot see them either; the desktop program links them.
  find_program(DPKG_PROGRAM dpkg)
  set(loaded_packages)
  foreach(name ICUUC ICUI18N Z LZMA BZ2 ZSTD FLAC CRYPTO UDEV)
    set(package)
    if(DPKG_PROGRAM)
      execute_process(COMMAND ${DPKG_PROGRAM} -S "*/${VELLICOR_SONAME_${name}}" OUTPUT_VARIABLE owners
                      ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
      string(REGEX MATCH "(^|\n)([a-z0-9][a-z0-9.+-]*)(:[a-z0-9]+)?: [^\n]*/${VELLICOR_SONAME_${name}}" found "${owners}")
      set(package "${CMAKE_MATCH_2}")
    endif()
    if(package)
      list(APPEND loaded_packages ${package})
    else()
      message(WARNING "no package found for ${VELLICOR_SONAME_${name}}: the package will not depend on it")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES loaded_packages)
  list(JOIN loaded_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
endif()
include(CPack)
