# Install layout (GNUInstallDirs) and the packages.
#
# The desktop entry, the AppStream component and the icon all carry the
# application id that the program hands to QGuiApplication::setDesktopFileName,
# so a desktop pairs the running window with its entry and icon.

include(${CMAKE_CURRENT_LIST_DIR}/AppId.cmake)
set(LENDVAULT_ICON_SIZES 16 22 24 32 48 64 128 256)
set(LENDVAULT_RESOURCES ${PROJECT_SOURCE_DIR}/resources)

# The program itself is installed by src/app.
set(CPACK_PACKAGE_NAME lendvault)
set(CPACK_PACKAGE_VENDOR "Lendvault developers")
set(CPACK_PACKAGE_CONTACT "Lendvault developers <dev@lendvault.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal register of things lent and borrowed")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION
    "Lendvault keeps a small personal register of things lent to other people and\n"
    "things borrowed from them, in seven categories: discs, borrowed things, video,\n"
    "books, diskettes, cassettes and everything else. Each category is kept in a\n"
    "small binary file in the current directory. The interface is in Russian.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${PROJECT_HOMEPAGE_URL})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(UNIX AND NOT APPLE)
    install(FILES ${LENDVAULT_RESOURCES}/${LENDVAULT_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${LENDVAULT_RESOURCES}/${LENDVAULT_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${LENDVAULT_RESOURCES}/icons/lendvault.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${LENDVAULT_APP_ID}.svg)
    foreach(size IN LISTS LENDVAULT_ICON_SIZES)
        install(FILES ${LENDVAULT_RESOURCES}/icons/lendvault-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${LENDVAULT_APP_ID}.png)
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lendvault
        RENAME copyright)

    set(CPACK_GENERATOR DEB)
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # Loaded at run time, so dpkg-shlibdeps cannot see them: the Russian captions
    # of the standard buttons and the SVG icon engine.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, libqt6svg6")
    # The face the forms are laid out in (src/forms/FormLook.cpp).
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-freefont-ttf")
else()
    set(CPACK_GENERATOR ZIP)
endif()

include(CPack)
