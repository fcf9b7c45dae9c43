# Install rules and the Debian packages. `cmake --install build --prefix P`
# gives P/bin, the manual pages, the sample warriors and macros, the documents
# with the examples and the bash completion; `cpack -G DEB` in the build
# folder packs the same tree, split by install component, into one package
# per component (docs/packaging.md):
#   engine  kraum-headless   kraum-headless, kraum-hill, pages, warriors, documents
#   window  kraum            kraum, kraum-cb (needs kraum-headless)
#   python  python3-kraum    the Python module (python/CMakeLists.txt)
#   dev     libkraum-dev     the engine library for C++ users, when it installs
include(GNUInstallDirs)

install(TARGETS kraum-headless kraum-hill RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT engine)
if(KRAUM_HAVE_WINDOW)
  install(TARGETS kraum kraum-cb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT window)
endif()

# The engine library for C++ programs (component dev): its headers under
# include/kraum (sources include them as "simulator/match.h" and so on), the
# static library, a CMake package (find_package(kraum) gives kraum::engine)
# and a pkg-config file (pkg-config --cflags --libs kraum).
# In the multiarch folder where the platform has one (Debian's pkg-config and
# CMake search lib/<triplet> under every prefix), else in lib.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT CMAKE_INSTALL_LIBDIR MATCHES "${CMAKE_LIBRARY_ARCHITECTURE}")
  set(KRAUM_DEV_LIBDIR ${CMAKE_INSTALL_LIBDIR}/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(KRAUM_DEV_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()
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
        ARCHIVE DESTINATION ${KRAUM_DEV_LIBDIR} COMPONENT dev)
foreach(floor core assembler simulator)
  install(DIRECTORY ${floor}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kraum/${floor}
          COMPONENT dev FILES_MATCHING PATTERN "*.h" PATTERN version.h EXCLUDE)
endforeach()
# The build passes the version numbers in as definitions; the installed
# version.h holds them, so that programs on the library need none.
file(READ core/version.h kraum_version_header)
foreach(part MAJOR MINOR PATCH)
  string(REPLACE "= KRAUM_VERSION_${part};" "= ${PROJECT_VERSION_${part}};"
         kraum_version_header "${kraum_version_header}")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/packaging/version.h "${kraum_version_header}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS core/version.h)
install(FILES ${CMAKE_BINARY_DIR}/packaging/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kraum/core COMPONENT dev)
set(KRAUM_CMAKE_DIR ${KRAUM_DEV_LIBDIR}/cmake/kraum)
install(EXPORT kraumTargets NAMESPACE kraum:: FILE kraumTargets.cmake
        DESTINATION ${KRAUM_CMAKE_DIR} COMPONENT dev)
include(CMakePackageConfigHelpers)
configure_package_config_file(packaging/kraumConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/packaging/kraumConfig.cmake
                              INSTALL_DESTINATION ${KRAUM_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/kraumConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/packaging/kraumConfig.cmake
              ${CMAKE_BINARY_DIR}/packaging/kraumConfigVersion.cmake
        DESTINATION ${KRAUM_CMAKE_DIR} COMPONENT dev)
# The .pc file finds the prefix from its own place: one ".." per folder of
# KRAUM_DEV_LIBDIR/pkgconfig.
string(REGEX REPLACE "[^/]+" ".." KRAUM_PC_TO_PREFIX "${KRAUM_DEV_LIBDIR}/pkgconfig")
configure_file(packaging/kraum.pc.in ${CMAKE_BINARY_DIR}/packaging/kraum.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/kraum.pc
        DESTINATION ${KRAUM_DEV_LIBDIR}/pkgconfig COMPONENT dev)

# One manual page for the three battle programs and one for kraum-hill. The
# page is kraum-headless's, in the engine's package; kraum and kraum-cb are
# links to it, with the window programs.
# Pages and the changelog are installed compressed, as Debian wants them.
# They are made when CMake configures (again when the sources change), so an
# install needs no build target of its own.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(KRAUM_STAGE ${CMAKE_BINARY_DIR}/install-stage)
# Afresh: a page and its links may have changed places since the last configure.
file(REMOVE_RECURSE ${KRAUM_STAGE}/man)
file(MAKE_DIRECTORY ${KRAUM_STAGE}/man ${KRAUM_STAGE}/completions)
foreach(source_and_output docs/kraum.1=man/kraum-headless.1.gz docs/kraum-hill.1=man/kraum-hill.1.gz
                          packaging/changelog=changelog.gz)
  string(REPLACE "=" ";" pair ${source_and_output})
  list(GET pair 0 source)
  list(GET pair 1 output)
  execute_process(COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_SOURCE_DIR}/${source}
                  OUTPUT_FILE ${KRAUM_STAGE}/${output} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endforeach()

foreach(link kraum kraum-cb)
  file(CREATE_LINK kraum-headless.1.gz ${KRAUM_STAGE}/man/${link}.1.gz SYMBOLIC)
endforeach()
foreach(link kraum-headless kraum-cb)
  file(CREATE_LINK kraum ${KRAUM_STAGE}/completions/${link} SYMBOLIC)
endforeach()
# bash-completion looks a command's completion up by the command's name.
set(KRAUM_COMPLETIONS ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES packaging/kraum.bash-completion RENAME kraum DESTINATION ${KRAUM_COMPLETIONS}
        COMPONENT engine)
install(FILES packaging/kraum-hill.bash-completion RENAME kraum-hill DESTINATION ${KRAUM_COMPLETIONS}
        COMPONENT engine)
install(FILES ${KRAUM_STAGE}/completions/kraum-headless DESTINATION ${KRAUM_COMPLETIONS}
        COMPONENT engine)
install(FILES ${KRAUM_STAGE}/man/kraum-headless.1.gz ${KRAUM_STAGE}/man/kraum-hill.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT engine)
if(KRAUM_HAVE_WINDOW)
  install(FILES ${KRAUM_STAGE}/completions/kraum-cb DESTINATION ${KRAUM_COMPLETIONS}
          COMPONENT window)
  install(FILES ${KRAUM_STAGE}/man/kraum.1.gz ${KRAUM_STAGE}/man/kraum-cb.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT window)
endif()

# Sample warriors and the sample macro file (KRAUMHOME=P/share/kraum finds it).
install(DIRECTORY warriors/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kraum/warriors
        COMPONENT engine FILES_MATCHING PATTERN "*.red")
install(FILES examples/kraum.mac DESTINATION ${CMAKE_INSTALL_DATADIR}/kraum COMPONENT engine)

# Documents: the README, the user guide and the other documents with their
# pictures (as laid out in docs/, so their links hold), the licences in
# Debian's copyright format beside the plain texts, the changelog, and the
# examples the documents name: those of examples/ (the Python ones and their
# warrior; the macro file has its own place) and the Slurm scripts, which run
# from there as they do from the source tree.
# The README's links into docs/ point beside it once installed.
file(READ README.md readme)
string(REPLACE "](docs/" "](" readme "${readme}")
file(WRITE ${KRAUM_STAGE}/README.md "${readme}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md)
install(FILES ${KRAUM_STAGE}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT engine)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT engine
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(FILES LICENSE display/font_license.txt ${KRAUM_STAGE}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT engine)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT engine
        PATTERN kraum.mac EXCLUDE)
install(PROGRAMS scripts/hill-slurm.sh scripts/hill-shard.sbatch
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT engine)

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
install(FILES ${KRAUM_STAGE}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT engine)


# The Debian packages: cpack -G DEB in the build folder, one package per
# install component (the components of this build that install anything).
set(KRAUM_PACKAGE_MAINTAINER "kraum team <kraum@example.org>" CACHE STRING
    "Maintainer named in the Debian packages")
set(CPACK_PACKAGE_NAME kraum)
set(CPACK_PACKAGE_VENDOR "kraum team")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KRAUM_PACKAGE_MAINTAINER})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE kraum)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Dependencies on shared libraries come from the binaries; those between the
# packages are written out.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(KRAUM_PACKAGES engine=kraum-headless window=kraum python=python3-kraum dev=libkraum-dev)
set(CPACK_COMPONENTS_ALL engine dev)
if(KRAUM_HAVE_WINDOW)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
if(TARGET _kraum)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
foreach(pair ${KRAUM_PACKAGES})
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 package)
  string(TOUPPER ${component} component)
  set(CPACK_DEBIAN_${component}_PACKAGE_NAME ${package})
endforeach()

# Each description's first line is the package's synopsis; CPack indents the
# lines below it and turns an empty one into a paragraph break.
set(kraum_about "kraum assembles programs (warriors) written in Redcode, the language of
the programming game in which programs fight for control of a circular
memory, and plays battles of up to 36 of them by the ICWS'94 draft rules
with P-space.")
set(CPACK_DEBIAN_ENGINE_PACKAGE_SECTION games)
set(CPACK_DEBIAN_ENGINE_DESCRIPTION "Redcode assembler, battle simulator and tournaments, without a window
${kraum_about}

kraum-headless plays battles without a window, for servers and scripts;
results come in a readable form, in the terse format of tournament (King
of the Hill) scripts, or as one number in the exit status. It includes
cdb, an interactive debugger that steps, traces, lists, edits and searches
the core and runs command chains, loops and macros. kraum-hill plays round
robins and benchmark scores on every core, resumable, and in shards for
GNU parallel, Slurm or Dask.

The package also holds the manual pages, the sample warriors, the user
guide and the examples. The window programs are in the package kraum.")

# The window programs are built against the compatibility layer of SDL 1.2
# over SDL 2, which is what the package asks for: the library's symbols file
# names classic SDL 1.2 first.
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION games)
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS
    "kraum-headless (= ${PROJECT_VERSION}), libsdl1.2-compat-shim (>= 1.2.60)")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "Redcode battle simulator and debugger in an SDL window
${kraum_about}

kraum and kraum-cb (a colour-blind-safe palette) show the core in a window
while the battle runs, with the debugger cdb in the window. The headless
programs, the manual pages and the sample warriors are in the package
kraum-headless.")

# The Python module is built for the one Python version it was compiled with;
# its byte code is compiled on installation and removed on removal.
if(TARGET _kraum)
  math(EXPR kraum_python_next "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}), python3 (<< ${Python_VERSION_MAJOR}.${kraum_python_next})")
endif()
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Redcode assembler and battle simulator for Python 3
${kraum_about}

The kraum module assembles warriors, plays battles and round robins in the
Python process, with the same results as the programs kraum-headless and
kraum-hill, and lists a tournament's pairs for playing them elsewhere (an
example for Dask is among kraum-headless's documents).")
foreach(script postinst prerm)
  configure_file(packaging/python3-kraum.${script} ${KRAUM_STAGE}/python3-kraum/${script} @ONLY)
  list(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${KRAUM_STAGE}/python3-kraum/${script})
endforeach()

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "Redcode assembler and battle engine for C++ programs
${kraum_about}

This package holds the engine library for programs that assemble warriors
and play battles themselves: its headers, the static library, a CMake
package and a pkg-config file.")

# At packing time: leave out the components that install nothing (the
# engine library installs for C++ users only once it has its rules), then
# give each package what Debian wants of it alone (packaging/debian_tree.cmake).
configure_file(packaging/cpack_project.cmake.in ${KRAUM_STAGE}/cpack_project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${KRAUM_STAGE}/cpack_project.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/debian_tree.cmake)
set(CPACK_KRAUM_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_KRAUM_STAGE ${KRAUM_STAGE})
include(CPack)
