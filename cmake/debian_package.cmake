# The Debian package: `cpack -G DEB` in the build folder makes quillet_<version>_<arch>.deb with
# the program, its manual page, the README, the copyright file and the Debian changelog (the
# files of packaging/debian/), the compressed ones as Debian's policy asks. Its version is that
# of the changelog's latest entry, so the package and its changelog never disagree.
#
# The package's files are the install components "program" and "debian"; "debian" is left out
# of `cmake --install`, which puts the program and the uncompressed manual page (component
# "manual") under the prefix as before.

set(debian_folder ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian)
set(debian_staged ${CMAKE_CURRENT_BINARY_DIR}/debian)

file(STRINGS ${debian_folder}/changelog latest_entry LIMIT_COUNT 1)
if(NOT latest_entry MATCHES "^quillet \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "packaging/debian/changelog does not begin with an entry of quillet "
    "(\"quillet (<version>-<revision>) ...\"): ${latest_entry}")
endif()
set(debian_upstream_version ${CMAKE_MATCH_1})
set(debian_revision ${CMAKE_MATCH_2})

# The compressed files, made in the build folder whenever their source changes.
set(debian_compressed)
foreach(pair "docs/quillet.1|quillet.1.gz" "README.md|README.md.gz"
    "packaging/debian/changelog|changelog.Debian.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  add_custom_command(OUTPUT ${debian_staged}/${compressed}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${source}
            -DOUTPUT=${debian_staged}/${compressed} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/compress.cmake
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/compress.cmake
    VERBATIM)
  list(APPEND debian_compressed ${debian_staged}/${compressed})
endforeach()
add_custom_target(debian_files ALL DEPENDS ${debian_compressed})

install(FILES ${debian_staged}/quillet.1.gz DESTINATION share/man/man1
  COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${debian_staged}/README.md.gz ${debian_staged}/changelog.Debian.gz
  ${debian_folder}/copyright DESTINATION share/doc/quillet COMPONENT debian EXCLUDE_FROM_ALL)
if(QUILLET_LINKED_WHOLE)
  # lintian takes any statically linked program for a mistake; the override gives the reason.
  install(FILES ${debian_folder}/lintian-overrides DESTINATION share/lintian/overrides
    RENAME quillet COMPONENT debian EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VERSION ${debian_upstream_version})
set(CPACK_PACKAGE_VENDOR "the quillet developers")
set(CPACK_PACKAGE_CONTACT "quillet developers <dev@quillet.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "disk copier for MSX floppy disks and their image files")
set(CPACK_PACKAGE_DESCRIPTION [=[
quillet copies MSX floppy disks (3.5-inch double density, 80 cylinders, 2
heads, 9 or 8 sectors of 512 bytes) between a floppy drive and a virtual
disk file, the raw image that MSX emulators read. It copies a whole disk
into a file, past bad sectors with a map of them (an error image) and rescue
passes that read again only what is missing, writes files back onto disks
with a read-back check, makes new empty images, and saves or puts a boot
sector.

It reaches disks the way a DOS program does, through DOS sector services or
track by track through the PC-98 or PC/AT disk BIOS, which its own emulated
machine provides on Linux over floppy drives (USB ones too), block devices,
image files (raw or D88), flux captures (SCP, KryoFlux, HFE) and
Greaseweazle-style flux boards. Its command L lists the files that bad
sectors hurt and draws the error image.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME quillet)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A program linked whole needs no shared library; one linked to them depends on what it loads.
if(QUILLET_LINKED_WHOLE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
