# What `cmake --install` installs, and the packages CPack makes of it: on Linux a tar.gz
# (any distribution; the release preset links the program statically) and a Debian package
# (the debian preset: linked with the system's libraries, as Debian wants); on Windows a zip.
#
# Every package is reproducible: the programs are (CMakeLists.txt), and with
# SOURCE_DATE_EPOCH set CPack dates every member of a package by it.

if(WIN32)
  # A folder that holds everything, as the zip does; Windows unpacks a zip into a folder
  # named after it, so the zip has no folder of its own inside.
  set(greatest_program_dir .)
  set(greatest_doc_dir .)
  set(greatest_package_system win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  include(GNUInstallDirs)
  set(greatest_program_dir ${CMAKE_INSTALL_BINDIR})
  set(greatest_doc_dir ${CMAKE_INSTALL_DOCDIR})
  string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" greatest_package_system)
  # The tar.gz unpacks into one folder, named as the file.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

install(TARGETS greatest RUNTIME DESTINATION ${greatest_program_dir})
install(FILES README.md LICENSE DESTINATION ${greatest_doc_dir})

if(NOT WIN32)
  # The manual page, compressed as Debian keeps them; gzip -n leaves out the name and
  # time, so the same page gives the same bytes.
  find_program(GZIP_EXECUTABLE gzip REQUIRED)
  add_custom_command(
    OUTPUT greatest.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/greatest.1 greatest.1
    COMMAND ${GZIP_EXECUTABLE} -9nf greatest.1
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/greatest.1
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(manual_page ALL DEPENDS greatest.1.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/greatest.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The licence in Debian's machine-readable form, and the changelog in Debian's form,
  # where Debian looks for them.
  add_custom_command(
    OUTPUT changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/changelog changelog
    COMMAND ${GZIP_EXECUTABLE} -9nf changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/changelog
    VERBATIM)
  add_custom_target(changelog ALL DEPENDS changelog.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${greatest_doc_dir})
endif()

set(CPACK_PACKAGE_FILE_NAME greatest-${PROJECT_VERSION}-${greatest_package_system})
set(CPACK_PACKAGE_VENDOR "${greatest_vendor}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "name the greatest of three numbers")
# Lines of at most 79 characters: Debian indents them by one.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "An interactive console dialog: each cycle it asks for three numbers, names\n"
       "the greatest by its position and shows its value, then asks whether to go on.\n"
       "Numbers may be typed in the digits of any script, with underscores between\n"
       "digits and with any number of digits. The value shown is the shortest text\n"
       "that reads back exactly.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()

# The Debian package (cpack -G DEB, or the debian workflow). The maintainer and homepage
# are the project's; a packager who publishes it under another name sets both with -D.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The greatest developers <greatest@example.org>" CACHE STRING
    "The Debian package's maintainer")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/greatest" CACHE STRING "The Debian package's homepage")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
