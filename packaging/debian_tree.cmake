# Run by cpack on the staged packages before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): each package gets what Debian wants of every
# package alone, in /usr/share/doc/PACKAGE the copyright file and the
# changelog, and its lintian overrides (packaging/lintian/PACKAGE) when it has
# any. The documents stay in /usr/share/doc/kraum, in kraum-headless, where
# the manual pages and the programs' messages point to them; kraum's own
# folder is that same one.
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  set(doc "${root}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  if(NOT package STREQUAL "kraum" AND EXISTS "${root}/share/doc/kraum/copyright")
    file(RENAME "${root}/share/doc/kraum/copyright" "${doc}/copyright")
    file(RENAME "${root}/share/doc/kraum/changelog.gz" "${doc}/changelog.gz")
  else()
    file(COPY "${CPACK_KRAUM_STAGE}/copyright" "${CPACK_KRAUM_STAGE}/changelog.gz"
         DESTINATION "${doc}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  if(EXISTS "${CPACK_KRAUM_SOURCE_DIR}/packaging/lintian/${package}")
    file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
    configure_file("${CPACK_KRAUM_SOURCE_DIR}/packaging/lintian/${package}"
                   "${root}/share/lintian/overrides/${package}" COPYONLY)
  endif()
endforeach()
