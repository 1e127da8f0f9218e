# `cpack -G DEB` in a configured tree builds the Debian package from the install rules.
# scripts/package.sh does it with Debian's hardening flags and checks the result with lintian.
set(TAVRIN_MAINTAINER "Tavrin maintainers <maintainers@tavrin.invalid>")
set(tavrin_debian_dir "${PROJECT_SOURCE_DIR}/packaging/debian")

# The newest changelog entry names the package version: this project version, then the Debian
# revision. A release without its entry would ship a changelog that does not describe it.
file(STRINGS "${tavrin_debian_dir}/changelog" tavrin_changelog_head LIMIT_COUNT 1)
if(NOT tavrin_changelog_head MATCHES "^tavrin \\(([^ )]+)-([^ )-]+)\\) ")
    message(FATAL_ERROR "packaging/debian/changelog must start with 'tavrin (VERSION-REVISION) …'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/debian/changelog starts at ${CMAKE_MATCH_1} but the project is "
                        "${PROJECT_VERSION}: add a changelog entry for ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VENDOR "Tavrin maintainers")
set(CPACK_PACKAGE_CONTACT "${TAVRIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Tavrin lives in the system tray and pins things on screen: an image from the\n\
clipboard or from image files, or a short text note, each in its own floating\n\
window that stays above every other window on every desktop. Pins can be moved,\n\
resized, made translucent or click-through, copied and saved as PNG, and they\n\
survive a restart.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVRIN_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from the binary; the SVG plugins that draw the icons are loaded at
# run time, so no linked library names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Reading the text in pictures needs Tesseract's English and Vietnamese data, which no library
# names either.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, tesseract-ocr-eng, tesseract-ocr-vie")
# Emoji in the welcome note and the alerts show in colour with the font; Qt's platform themes
# bring the desktop's own file chooser (GTK's, or the portal's with
# QT_QPA_PLATFORMTHEME=xdgdesktopportal); without them Qt's dialog is used.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-color-emoji, qt6-gtk-platformtheme | qt6-xdgdesktopportal-platformtheme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What Debian asks of every package, kept out of plain installs: the copyright file in the
# machine-readable form with the licence from LICENSE, the compressed Debian changelog, and
# lintian's overrides for the checks that do not apply.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/LICENSE" "${tavrin_debian_dir}/changelog")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" tavrin_license)
if(NOT tavrin_license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
    message(FATAL_ERROR "LICENSE should hold the MIT licence with its copyright line")
endif()
set(TAVRIN_COPYRIGHT "${CMAKE_MATCH_1}")
# The copyright format indents the text by one space and writes an empty line as " .".
string(REPLACE "\n\n" "\n.\n" TAVRIN_LICENSE_TEXT "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " TAVRIN_LICENSE_TEXT " ${TAVRIN_LICENSE_TEXT}")
configure_file("${tavrin_debian_dir}/copyright.in" "${CMAKE_BINARY_DIR}/debian/copyright" @ONLY)

find_program(TAVRIN_GZIP gzip REQUIRED)
set(tavrin_changelog "${CMAKE_BINARY_DIR}/debian/changelog.Debian")
add_custom_command(
    OUTPUT "${tavrin_changelog}.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${tavrin_debian_dir}/changelog" "${tavrin_changelog}"
    COMMAND "${TAVRIN_GZIP}" -9nf "${tavrin_changelog}"
    DEPENDS "${tavrin_debian_dir}/changelog"
    VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS "${tavrin_changelog}.gz")
install(FILES "${CMAKE_BINARY_DIR}/debian/copyright" "${tavrin_changelog}.gz"
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/tavrin" COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES "${tavrin_debian_dir}/lintian-overrides" RENAME tavrin
        DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" COMPONENT debian
        EXCLUDE_FROM_ALL)
# The package holds everything a plain install does, and the Debian files.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")

include(CPack)
