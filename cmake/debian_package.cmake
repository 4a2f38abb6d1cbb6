# Read by cpack before it makes a Debian package of a cross build: the package
# depends on the C library version that the program's symbols ask for.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_ZORVEK_OBJDUMP)
  execute_process(COMMAND ${CPACK_ZORVEK_OBJDUMP} -T ${CPACK_ZORVEK_PROGRAM}
                  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${symbols}")
  set(needed 2.17)
  foreach(version IN LISTS versions)
    string(REPLACE "GLIBC_" "" version ${version})
    if(version VERSION_GREATER needed)
      set(needed ${version})
    endif()
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${needed})")
endif()
