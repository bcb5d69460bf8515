#pragma once

namespace lendvault {

// Reverse-DNS id shared by the desktop entry, the AppStream component, the
// hicolor icon name and QGuiApplication::setDesktopFileName(); they must agree
// for a desktop to pair the running window with its entry and icon.
inline constexpr char AppId[] = "org.example.lendvault";

// The application's title: the taskbar text and the caption of the message
// boxes that have no caption of their own.
inline constexpr char AppTitle[] = "Lendvault";

// The project's version as the build sets it: "1.0" in the window title's
// "v.1.0", in "Версия 1.0" and in --version.
inline constexpr char AppVersion[] = LENDVAULT_VERSION;

// What a screen reader calls the pictures of the program's icon.
inline constexpr char IconName[] = "Значок Lendvault";

} // namespace lendvault
