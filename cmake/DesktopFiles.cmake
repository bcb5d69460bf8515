# What a Linux desktop and a package need beside the program: the desktop
# entry, the AppStream component, the hicolor icons, the man page, the
# changelog and the copyright. The desktop entry, the component and the icon
# carry the application id that the program hands to
# QGuiApplication::setDesktopFileName, so a desktop pairs the running window
# with its entry and icon. The version comes from project() alone.
#
# Sets LENDVAULT_METAINFO, the component as installed, for the tests.

include(${CMAKE_CURRENT_LIST_DIR}/AppId.cmake)
set(LENDVAULT_ICON_SIZES 16 22 24 32 48 64 128 256)
set(LENDVAULT_RESOURCES ${PROJECT_SOURCE_DIR}/resources)
set(LENDVAULT_GENERATED ${PROJECT_BINARY_DIR}/resources)

set(LENDVAULT_METAINFO ${LENDVAULT_GENERATED}/${LENDVAULT_APP_ID}.metainfo.xml)
configure_file(${LENDVAULT_RESOURCES}/${LENDVAULT_APP_ID}.metainfo.xml.in ${LENDVAULT_METAINFO} @ONLY)
configure_file(${LENDVAULT_RESOURCES}/lendvault.1 ${LENDVAULT_GENERATED}/lendvault.1 @ONLY)

# The package's version is the changelog's latest entry; they must not part.
file(STRINGS ${LENDVAULT_RESOURCES}/changelog _lendvault_changelog_top LIMIT_COUNT 1)
if(NOT _lendvault_changelog_top MATCHES "^lendvault \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "resources/changelog does not begin with version ${PROJECT_VERSION}: "
                        "${_lendvault_changelog_top}")
endif()

if(NOT UNIX OR APPLE)
    return()
endif()

# Debian ships man pages and changelogs compressed, reproducibly (-n: no
# name or time stamp in the header).
find_program(GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${LENDVAULT_GENERATED}/lendvault.1.gz
    COMMAND ${GZIP} -9nc ${LENDVAULT_GENERATED}/lendvault.1 > ${LENDVAULT_GENERATED}/lendvault.1.gz
    DEPENDS ${LENDVAULT_GENERATED}/lendvault.1
    VERBATIM)
add_custom_command(OUTPUT ${LENDVAULT_GENERATED}/changelog.gz
    COMMAND ${GZIP} -9nc ${LENDVAULT_RESOURCES}/changelog > ${LENDVAULT_GENERATED}/changelog.gz
    DEPENDS ${LENDVAULT_RESOURCES}/changelog
    VERBATIM)
add_custom_target(lendvault_docs ALL
    DEPENDS ${LENDVAULT_GENERATED}/lendvault.1.gz ${LENDVAULT_GENERATED}/changelog.gz)

install(FILES ${LENDVAULT_RESOURCES}/${LENDVAULT_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LENDVAULT_METAINFO}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${LENDVAULT_RESOURCES}/icons/lendvault.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${LENDVAULT_APP_ID}.svg)
foreach(size IN LISTS LENDVAULT_ICON_SIZES)
    install(FILES ${LENDVAULT_RESOURCES}/icons/lendvault-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${LENDVAULT_APP_ID}.png)
endforeach()
install(FILES ${LENDVAULT_GENERATED}/lendvault.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${LENDVAULT_GENERATED}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lendvault)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lendvault
    RENAME copyright)
