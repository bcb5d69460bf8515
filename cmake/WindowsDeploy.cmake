# The program for Windows as a folder a user copies anywhere and starts
# from: the exe with its icon and version, the Qt DLLs it loads, the windows
# platform and style plugins, the MinGW runtime, and the Russian captions of
# the standard buttons. `cmake --install` lays it out; CPack zips it as
# lendvault-<version>-windows-x86_64.zip.

set(_lendvault_icons ${PROJECT_SOURCE_DIR}/resources/icons)
set(LENDVAULT_ICO ${CMAKE_CURRENT_BINARY_DIR}/lendvault.ico)
set(_lendvault_ico_sizes 16 24 32 48 64 128 256)
list(TRANSFORM _lendvault_ico_sizes PREPEND ${_lendvault_icons}/lendvault- OUTPUT_VARIABLE _lendvault_ico_pngs)
list(TRANSFORM _lendvault_ico_pngs APPEND .png)
# ImageMagick; on a Windows host only as magick, since convert there is
# the system's file system converter.
if(CMAKE_HOST_WIN32)
    find_program(LENDVAULT_MAGICK NAMES magick REQUIRED)
else()
    find_program(LENDVAULT_MAGICK NAMES magick convert REQUIRED)
endif()
add_custom_command(OUTPUT ${LENDVAULT_ICO}
    COMMAND ${LENDVAULT_MAGICK} ${_lendvault_ico_pngs} ${LENDVAULT_ICO}
    DEPENDS ${_lendvault_ico_pngs}
    COMMENT "Making the exe's icon from the PNG sizes"
    VERBATIM)
configure_file(${PROJECT_SOURCE_DIR}/resources/lendvault.rc.in ${CMAKE_CURRENT_BINARY_DIR}/lendvault.rc @ONLY)
target_sources(lendvault PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/lendvault.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/lendvault.rc PROPERTIES OBJECT_DEPENDS ${LENDVAULT_ICO})

install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
              $<TARGET_FILE:Qt6::Network>
    DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)

# MinGW's runtime, which the exe and Qt's DLLs share, and the stack
# protector's where the toolchain keeps it in a DLL. (With MSVC,
# windeployqt brings the compiler's.)
if(MINGW)
    foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll libssp-0.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
            OUTPUT_VARIABLE _lendvault_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(IS_ABSOLUTE "${_lendvault_dll}")
            install(FILES ${_lendvault_dll} DESTINATION .)
        elseif(NOT dll STREQUAL "libssp-0.dll")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
        endif()
    endforeach()
endif()

# Qt looks for its plugins and translations where qt.conf says, relative to
# the exe's folder; without it, relative to Qt's build prefix.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/qt.conf "[Paths]\nPrefix=.\nPlugins=.\nTranslations=translations\n")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/qt.conf DESTINATION .)
install(FILES ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}/qtbase_ru.qm DESTINATION translations)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

# The DLLs come as Qt and the toolchain built them; a stripped install
# strips them like the exe.
if(CMAKE_STRIP)
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            file(GLOB_RECURSE dlls \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/*.dll\")
            foreach(dll IN LISTS dlls)
                execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${dll}\" COMMAND_ERROR_IS_FATAL ANY)
            endforeach()
        endif()")
endif()
