# Installation and the Debian package. Included from the top CMakeLists.txt
# after add_subdirectory(src), so the orvelune target exists.
#
#   cmake --install build --prefix /usr [--DESTDIR=DIR]
#   cpack --config build/CPackConfig.cmake -G DEB

include(GNUInstallDirs)

if(NOT PROJECT_VERSION)
  message(FATAL_ERROR "cmake/install.cmake needs a version: project(Orvelune VERSION x.y.z ...)")
endif()

get_filename_component(ORVELUNE_DATA_DIR "${CMAKE_CURRENT_LIST_DIR}/../data" ABSOLUTE)
get_filename_component(ORVELUNE_README "${CMAKE_CURRENT_LIST_DIR}/../README.md" ABSOLUTE)
set(ORVELUNE_APP_ID org.orvelune.Orvelune)

install(TARGETS orvelune RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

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

install(FILES "${ORVELUNE_README}" DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvelune)

# Debian package. The library dependencies come from dpkg-shlibdeps (package
# dpkg-dev) run on the installed program. The emoji font is added by hand: the
# program's texts carry emoji, and no linked library pulls a font for them in.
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
Chakra Activation Review. Made for entertainment and personal exploration.]])
set(CPACK_PACKAGE_FILE_NAME "orvelune-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvelune.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-color-emoji")

include(CPack)
