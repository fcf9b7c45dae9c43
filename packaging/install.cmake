# Install rules and the Debian package. `cmake --install build --prefix P`
# gives P/bin, the manual pages, the sample warriors and macros, the documents
# and the bash completion; `cpack -G DEB` in the build folder packs the same
# tree into kraum_<version>_<arch>.deb.
include(GNUInstallDirs)

set(KRAUM_PROGRAMS kraum-headless kraum-hill)
if(KRAUM_HAVE_WINDOW)
  list(APPEND KRAUM_PROGRAMS kraum kraum-cb)
endif()
install(TARGETS ${KRAUM_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The engine library for C++ programs (component dev): its headers under
# include/kraum (sources include them as "simulator/match.h" and so on), the
# static library, a CMake package (find_package(kraum) gives kraum::engine)
# and a pkg-config file (pkg-config --cflags --libs kraum).
if(TARGET kraum_engine_installed)
  set(kraum_engine_target kraum_engine_installed)
else()
  set(kraum_engine_target kraum_engine)
endif()
# Under its installed name in a folder of its own, apart from the programs' copy.
set_target_properties(${kraum_engine_target} PROPERTIES OUTPUT_NAME kraum_engine EXPORT_NAME engine
                      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/installed-lib)
target_include_directories(${kraum_engine_target} INTERFACE
                           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/kraum>)
install(TARGETS ${kraum_engine_target} EXPORT kraumTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev EXCLUDE_FROM_ALL)
foreach(floor core assembler simulator)
  install(DIRECTORY ${floor}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kraum/${floor}
          COMPONENT dev EXCLUDE_FROM_ALL FILES_MATCHING PATTERN "*.h")
endforeach()
set(KRAUM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kraum)
install(EXPORT kraumTargets NAMESPACE kraum:: FILE kraumTargets.cmake
        DESTINATION ${KRAUM_CMAKE_DIR} COMPONENT dev EXCLUDE_FROM_ALL)
include(CMakePackageConfigHelpers)
configure_package_config_file(packaging/kraumConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/packaging/kraumConfig.cmake
                              INSTALL_DESTINATION ${KRAUM_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/kraumConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/kraumConfig.cmake
              ${CMAKE_BINARY_DIR}/packaging/kraumConfigVersion.cmake
        DESTINATION ${KRAUM_CMAKE_DIR} COMPONENT dev EXCLUDE_FROM_ALL)
configure_file(packaging/kraum.pc.in ${CMAKE_BINARY_DIR}/packaging/kraum.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/kraum.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev EXCLUDE_FROM_ALL)

# One manual page for the three battle programs (the other names are links to
# it) and one for kraum-hill.
# Pages and the changelog are installed compressed, as Debian wants them.
# They are made when CMake configures (again when the sources change), so an
# install needs no build target of its own.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(KRAUM_STAGE ${CMAKE_BINARY_DIR}/install-stage)
file(MAKE_DIRECTORY ${KRAUM_STAGE}/man ${KRAUM_STAGE}/completions)
foreach(source_and_output docs/kraum.1=man/kraum.1.gz docs/kraum-hill.1=man/kraum-hill.1.gz
                          packaging/changelog=changelog.gz)
  string(REPLACE "=" ";" pair ${source_and_output})
  list(GET pair 0 source)
  list(GET pair 1 output)
  execute_process(COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_SOURCE_DIR}/${source}
                  OUTPUT_FILE ${KRAUM_STAGE}/${output} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endforeach()

set(KRAUM_PAGE_LINKS kraum-headless.1.gz)
set(KRAUM_COMPLETION_LINKS kraum-headless)
if(KRAUM_HAVE_WINDOW)
  list(APPEND KRAUM_PAGE_LINKS kraum-cb.1.gz)
  list(APPEND KRAUM_COMPLETION_LINKS kraum-cb)
endif()
foreach(link ${KRAUM_PAGE_LINKS})
  file(CREATE_LINK kraum.1.gz ${KRAUM_STAGE}/man/${link} SYMBOLIC)
endforeach()
foreach(link ${KRAUM_COMPLETION_LINKS})
  file(CREATE_LINK kraum ${KRAUM_STAGE}/completions/${link} SYMBOLIC)
endforeach()
# bash-completion looks a command's completion up by the command's name.
install(FILES packaging/kraum.bash-completion RENAME kraum
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
list(TRANSFORM KRAUM_COMPLETION_LINKS PREPEND ${KRAUM_STAGE}/completions/
     OUTPUT_VARIABLE completions)
install(FILES ${completions} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
list(TRANSFORM KRAUM_PAGE_LINKS PREPEND ${KRAUM_STAGE}/man/ OUTPUT_VARIABLE pages)
install(FILES ${KRAUM_STAGE}/man/kraum.1.gz ${KRAUM_STAGE}/man/kraum-hill.1.gz ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Sample warriors and the sample macro file (KRAUMHOME=P/share/kraum finds it).
install(DIRECTORY warriors/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kraum/warriors
        FILES_MATCHING PATTERN "*.red")
install(FILES examples/kraum.mac DESTINATION ${CMAKE_INSTALL_DATADIR}/kraum OPTIONAL)

# Documents: the README, the user guide and the other documents with their
# pictures (as laid out in docs/, so their links hold), the licences in Debian's copyright format beside
# the plain texts, and the changelog.
# The README's links into docs/ point beside it once installed.
file(READ README.md readme)
string(REPLACE "](docs/" "](" readme "${readme}")
file(WRITE ${KRAUM_STAGE}/README.md "${readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md)
install(FILES ${KRAUM_STAGE}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(FILES LICENSE display/font_license.txt ${KRAUM_STAGE}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Lintian's notes on what the package does on purpose (docs/packaging.md),
# in the package only.
install(FILES packaging/lintian-overrides RENAME kraum
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)

# The copyright file quotes both licence texts, indented as the format asks
# (a blank line becomes " .").
function(debian_licence_text file out)
  file(STRINGS ${file} lines ENCODING UTF-8)
  set(text "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t]+$" "" line "${line}")
    if(line STREQUAL "")
      string(APPEND text " .\n")
    else()
      string(APPEND text " ${line}\n")
    endif()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
debian_licence_text(${CMAKE_SOURCE_DIR}/LICENSE KRAUM_MIT_TEXT)
debian_licence_text(${CMAKE_SOURCE_DIR}/display/font_license.txt KRAUM_OFL_TEXT)
configure_file(packaging/copyright.in ${KRAUM_STAGE}/copyright @ONLY)
install(FILES ${KRAUM_STAGE}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: cpack -G DEB in the build folder.
set(KRAUM_PACKAGE_MAINTAINER "kraum team <kraum@example.org>" CACHE STRING
    "Maintainer named in the Debian package")
set(CPACK_PACKAGE_NAME kraum)
set(CPACK_PACKAGE_VENDOR "kraum team")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KRAUM_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Redcode assembler, battle simulator and core debugger")
# The synopsis comes from the summary; CPack indents the lines below and
# turns the empty one into a paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"kraum assembles programs (warriors) written in Redcode, the language of
the programming game in which programs fight for control of a circular
memory, and plays battles of up to 36 of them by the ICWS'94 draft rules
with P-space. Results come in a readable form, in the terse format of
tournament (King of the Hill) scripts, or as one number in the exit status.

kraum-headless runs without a window, for servers and scripts. kraum and
kraum-cb (a colour-blind-safe palette) show the core in an SDL window while
the battle runs. All three include cdb, an interactive debugger that steps,
traces, lists, edits and searches the core and runs command chains, loops
and macros.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies come from the binaries. The library's symbols name classic
# SDL 1.2 first; the programs are built against the compatibility layer over
# SDL 2, which is what the package asks for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(kraum_depends "")
if(KRAUM_HAVE_WINDOW)
  list(APPEND kraum_depends "libsdl1.2-compat-shim (>= 1.2.60)")
endif()
# The Python module is built for the one Python version it was compiled with.
if(TARGET _kraum)
  math(EXPR kraum_python_next "${Python_VERSION_MINOR} + 1")
  list(APPEND kraum_depends
       "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR})"
       "python3 (<< ${Python_VERSION_MAJOR}.${kraum_python_next})")
endif()
list(JOIN kraum_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package holds the plain install and the Debian-only files.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};kraum;Unspecified;/" "${CMAKE_BINARY_DIR};kraum;debian;/")
include(CPack)
