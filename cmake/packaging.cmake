# Installing and packaging. `cmake --install` puts the program in bin/ and its
# German manual page in share/man/man1/. `cpack -G DEB` in a Linux build makes
# a Debian package for the build's architecture (that of the machine, or of
# the cross build's toolchain file); `cpack -G ZIP` in the Windows build makes a zip of zorvek.exe
# and the README. Tests, benchmarks and fuzz targets have no install rules.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME zorvek)
set(CPACK_PACKAGE_VENDOR ZORVEK)
set(CPACK_PACKAGE_CONTACT "ZORVEK <entwicklung@zorvek.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "German console program that extends a list of primes")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(TARGETS zorvek RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME zorvek-${PROJECT_VERSION}-win64)
else()
  install(TARGETS zorvek RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/doc/zorvek.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/packaging/changelog
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_PACKAGE_DESCRIPTION
      "zorvek builds up, run after run, one ever longer list of consecutive primes\n"
      "starting at 2 by trial division. It keeps the list in two text files in the\n"
      "current directory (primzahlen.dat, one prime per line, and config.dat, the\n"
      "count and the capacity), asks how many primes the list is to hold, and\n"
      "reports how long import and computation took. Every prime is written the\n"
      "moment it is found. Each start proves the stored list and repairs what an\n"
      "interrupted run can leave behind. The dialogue is in German.")
  string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
  # A cross build's toolchain file names its Debian architecture; a native
  # build asks dpkg, and without it takes the build's processor as amd64 or arm64.
  if(ZORVEK_DEBIAN_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZORVEK_DEBIAN_ARCHITECTURE})
  else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
      if(CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64|arm64")
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
      else()
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
      endif()
    endif()
  endif()
  if(CMAKE_CROSSCOMPILING)
    # dpkg-shlibdeps knows only this machine's libraries: for a cross build
    # the C library version needed is read from the program's symbols.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_ZORVEK_OBJDUMP ${CMAKE_OBJDUMP})
    set(CPACK_ZORVEK_PROGRAM ${PROJECT_BINARY_DIR}/zorvek)  # where dialogue/ puts it
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  # Debian wants the manual page and the changelog compressed, under the
  # changelog's Debian name; an install by hand keeps them plain.
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian_package.cmake)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian_docs.cmake)
  set(CPACK_ZORVEK_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_ZORVEK_MAN_DIR ${CMAKE_INSTALL_MANDIR})
endif()
include(CPack)
