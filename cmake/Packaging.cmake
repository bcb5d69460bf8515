# The packages: a Debian package on Linux, a ZIP elsewhere. What goes into
# them is installed by src/app (the program) and cmake/DesktopFiles.cmake.

set(CPACK_PACKAGE_NAME lendvault)
set(CPACK_PACKAGE_VENDOR "Lendvault developers")
set(CPACK_PACKAGE_CONTACT "Lendvault developers <dev@lendvault.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal register of things lent and borrowed")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION
    "Lendvault keeps a small personal register of things lent to other people and\n"
    "things borrowed from them, in seven categories: discs, borrowed things, video,\n"
    "books, diskettes, cassettes and everything else. Each category is kept in a\n"
    "small binary file, in the per-user data folder when started from the desktop.\n"
    "The interface is in Russian.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(UNIX AND NOT APPLE)
    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # dpkg-shlibdeps adds the libraries. The forms are laid out in FreeSans
    # (src/forms/FormLook.cpp); what they do not name is drawn in the
    # system's sans, and without a font with Cyrillic every letter is a box.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-freefont-ttf, fonts-dejavu-core | fonts-liberation2 | fonts-noto-core")
    # Loaded at run time, so dpkg-shlibdeps cannot see them: the Russian captions
    # of the standard buttons and the SVG icon engine.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, libqt6svg6")
elseif(WIN32)
    # One folder of that name in the zip, holding the exe and all it loads.
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME lendvault-${PROJECT_VERSION}-windows-x86_64)
else()
    set(CPACK_GENERATOR ZIP)
endif()

# Reproducible: SOURCE_DATE_EPOCH from the last commit when cpack runs.
set(CPACK_LENDVAULT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackReproducible.cmake)

include(CPack)
