#pragma once

namespace lendvault {

// Reverse-DNS id shared by the desktop entry, the AppStream component, the
// hicolor icon name and QGuiApplication::setDesktopFileName(); they must agree
// for a desktop to pair the running window with its entry and icon.
inline constexpr char AppId[] = "org.example.Lendvault";

} // namespace lendvault
