# Run by cpack on the staged files before it packs them: in a Debian package
# the manual page and the changelog are compressed (gzip -9n: no time stamp),
# the changelog under its Debian name. A plain `cmake --install` keeps both
# as they are.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE staged_manuals "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/${CPACK_ZORVEK_MAN_DIR}/man1/zorvek.1")
file(GLOB_RECURSE staged_changelogs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/${CPACK_ZORVEK_DOC_DIR}/changelog")
if(NOT staged_manuals OR NOT staged_changelogs)
  message(FATAL_ERROR "manual page or changelog not staged under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(manual IN LISTS staged_manuals)
  execute_process(COMMAND gzip -9nf ${manual} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
foreach(changelog IN LISTS staged_changelogs)
  get_filename_component(directory ${changelog} DIRECTORY)
  file(RENAME ${changelog} ${directory}/changelog.Debian)
  execute_process(COMMAND gzip -9nf ${directory}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
endforeach()
