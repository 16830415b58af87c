# Installation and the Debian package. Included from the top CMakeLists.txt
# after add_subdirectory(src), so the orvelune target exists.
#
#   cmake --install build --prefix /usr [--DESTDIR=DIR]
#   cpack --config build/CPackConfig.cmake -G DEB
#
# The package follows Debian's rules as lintian checks them
# (tests/install/check_debian.sh): the copyright file, the changelog and the
# manual page are installed, compressed with gzip -9n, and every directory is
# mode 755 whatever the umask.

include(GNUInstallDirs)

if(NOT PROJECT_VERSION)
  message(FATAL_ERROR "cmake/install.cmake needs a version: project(Orvelune VERSION x.y.z ...)")
endif()

get_filename_component(ORVELUNE_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(ORVELUNE_DATA_DIR "${ORVELUNE_SOURCE_DIR}/data")
set(ORVELUNE_PACKAGING_DIR "${ORVELUNE_SOURCE_DIR}/packaging")
set(ORVELUNE_README "${ORVELUNE_SOURCE_DIR}/README.md")
set(ORVELUNE_APP_ID org.orvelune.Orvelune)
set(ORVELUNE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/orvelune)

# Directories that install() and CPack create on the way get 755 (lintian's
# non-standard-dir-perm), whatever the umask cpack runs under.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The changelog's newest entry must be this version: the package's
# /usr/share/doc/orvelune/changelog.gz is the record of what each version
# brought. Its date is the time stamp of every file in the package (see
# SOURCE_DATE_EPOCH below), so packing the same build twice gives the same
# bytes.
set(ORVELUNE_CHANGELOG "${ORVELUNE_PACKAGING_DIR}/changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ORVELUNE_CHANGELOG}")
file(STRINGS "${ORVELUNE_CHANGELOG}" _orvelune_changelog_head LIMIT_COUNT 1)
if(NOT _orvelune_changelog_head MATCHES "^orvelune \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with an entry for ${PROJECT_VERSION}: "
    "'${_orvelune_changelog_head}'. Add one for this version (see its existing entries).")
endif()
file(STRINGS "${ORVELUNE_CHANGELOG}" _orvelune_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT _orvelune_changelog_trailer MATCHES ">  ([A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] [0-9]+ [0-9:]+ [+-][0-9]+)$")
  message(FATAL_ERROR "packaging/changelog: the newest entry's trailer line has no RFC 2822 date: "
    "'${_orvelune_changelog_trailer}'")
endif()
set(ORVELUNE_RELEASE_DATE "${CMAKE_MATCH_1}")
execute_process(COMMAND date -u -d "${ORVELUNE_RELEASE_DATE}" +%s
  OUTPUT_VARIABLE ORVELUNE_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _orvelune_date_status)
if(NOT _orvelune_date_status EQUAL 0 OR NOT ORVELUNE_RELEASE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "date(1) cannot read the changelog's date '${ORVELUNE_RELEASE_DATE}'")
endif()

# orvelune.1.gz and changelog.gz, compressed at build time: gzip -9 as lintian
# asks, -n so the compressed file holds neither name nor time stamp.
find_program(ORVELUNE_GZIP gzip REQUIRED)
set(ORVELUNE_GENERATED_DOC_DIR "${CMAKE_CURRENT_BINARY_DIR}/packaging")
set(ORVELUNE_MANPAGE_GZ "${ORVELUNE_GENERATED_DOC_DIR}/orvelune.1.gz")
set(ORVELUNE_CHANGELOG_GZ "${ORVELUNE_GENERATED_DOC_DIR}/changelog.gz")
foreach(pair "${ORVELUNE_SOURCE_DIR}/docs/orvelune.1|orvelune.1" "${ORVELUNE_CHANGELOG}|changelog")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  add_custom_command(
    OUTPUT "${ORVELUNE_GENERATED_DOC_DIR}/${name}.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${ORVELUNE_GENERATED_DOC_DIR}"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${ORVELUNE_GENERATED_DOC_DIR}/${name}"
    COMMAND ${ORVELUNE_GZIP} -9nf "${ORVELUNE_GENERATED_DOC_DIR}/${name}"
    DEPENDS "${source}"
    COMMENT "Compressing ${name}"
    VERBATIM)
endforeach()
add_custom_target(orvelune_package_docs ALL DEPENDS "${ORVELUNE_MANPAGE_GZ}" "${ORVELUNE_CHANGELOG_GZ}")

install(TARGETS orvelune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS orvelune-window RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/orvelune)
# Beside the window program, where both programs find it from their own
# folders.
install(TARGETS orvelune_decode RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/orvelune)
install(FILES "${ORVELUNE_MANPAGE_GZ}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES "${ORVELUNE_DATA_DIR}/${ORVELUNE_APP_ID}.desktop"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${ORVELUNE_DATA_DIR}/${ORVELUNE_APP_ID}.metainfo.xml"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES "${ORVELUNE_DATA_DIR}/icons/orvelune.svg"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 128 256)
  install(FILES "${ORVELUNE_DATA_DIR}/icons/hicolor/${size}x${size}/apps/orvelune.png"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The licence goes in as Debian's machine-readable copyright file, which
# points to /usr/share/common-licenses/GPL-3; a second copy of the GPL text
# (LICENSE) in the doc directory is what lintian calls an extra licence file.
install(FILES "${ORVELUNE_README}" "${ORVELUNE_PACKAGING_DIR}/copyright" "${ORVELUNE_CHANGELOG_GZ}"
  DESTINATION ${ORVELUNE_DOC_DIR})

# Debian package. The library dependencies come from dpkg-shlibdeps (package
# dpkg-dev) run on the installed program. One is added by hand: the emoji
# font, since the program's texts carry emoji and no linked library pulls a
# font for them in.
# PortAudio reaches the microphone through ALSA; on a desktop with PipeWire or
# PulseAudio the ALSA plugins are what route it to the sound server. The
# windows name Helvetica and Courier; URW's faces have their metrics.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvelune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Orvelune developers")
set(CPACK_PACKAGE_CONTACT "The Orvelune developers <hello@orvelune.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "See which named frequency bands sound in the room")
set(CPACK_PACKAGE_DESCRIPTION [[
Orvelune listens to the microphone and shows the waveform and the spectrum
of every frame. It marks which bands of a fixed table of named frequencies
are present, among them the chakra tones 396, 417, 432, 528, 741 and 963 Hz,
logs every detection to a coloured alert panel and an append-only log file,
counts hits after a silence calibration, plays test tones and composes a
Chakra Activation Review. From the command line, orvelune analyze finds
the same bands in recordings. Made for entertainment and personal
exploration.]])
set(CPACK_PACKAGE_FILE_NAME "orvelune-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES ON)

# The licence, GPL-3.0-or-later. A Debian package has no licence field: the
# copyright file installed above carries it. The generators that show a
# licence (RPM's License tag, the installers' licence page) get it here.
set(CPACK_RESOURCE_FILE_LICENSE "${ORVELUNE_SOURCE_DIR}/LICENSE")
set(CPACK_RPM_PACKAGE_LICENSE "GPL-3.0-or-later")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvelune.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-alsa | libasound2-plugins, fonts-urw-base35")
# Control files added later (maintainer scripts) get Debian's modes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# CPack's DEB generator stamps every file with SOURCE_DATE_EPOCH when it is
# set; unless the caller sets another, that is the changelog's newest date.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_BINARY_DIR}/packaging/CPackProjectConfig.cmake")
file(WRITE "${CPACK_PROJECT_CONFIG_FILE}" "\
# Written by cmake/install.cmake: read by cpack before it packs.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${ORVELUNE_RELEASE_EPOCH})
endif()
")

include(CPack)
