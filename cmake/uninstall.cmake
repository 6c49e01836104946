# `cmake --build <folder> --target uninstall`: removes every file that the last `cmake --install`
# from this build folder put in place, as its install_manifest.txt lists them. Folders are left:
# a prefix's bin/ or share/man/ also holds other programs' files. A file listed but already gone
# is named and passed over; one that cannot be removed fails the target.
# Run with -DMANIFEST=<the build folder's install_manifest.txt>.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} does not exist "
    "(it is written by `cmake --install` from this build folder).")
endif()
file(STRINGS "${MANIFEST}" installed)
foreach(path IN LISTS installed)
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
      message(FATAL_ERROR "Not removed: ${path} is a folder now, not the file installed there.")
    endif()
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
    if(IS_SYMLINK "${path}" OR EXISTS "${path}")
      message(FATAL_ERROR "Could not remove ${path}")
    endif()
  else()
    message(STATUS "Already gone: ${path}")
  endif()
endforeach()
