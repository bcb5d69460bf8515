#pragma once

namespace lendvault {

// Reverse-DNS id shared by the desktop entry, the AppStream component, the
// hicolor icon name and QGuiApplication::setDesktopFileName(); they must agree
// for a desktop to pair the running window with its entry and icon.
inline constexpr char AppId[] = "org.example.Lendvault";

// The application's title: the taskbar text and the caption of the message
// boxes that have no caption of their own.
inline constexpr char AppTitle[] = "Lendvault";

} // namespace lendvault
