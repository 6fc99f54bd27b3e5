// The pictures of the menu items and tool buttons (the design's ImageList1).
// They come from the Tango icon theme (Debian's tango-icon-theme, public
// domain): coloured pictures that say what each action does, so that a
// greyed-out, disabled one is told apart at a glance. Where Tango is not
// installed the desktop's own theme stands in, and the style's pictures where
// that has none: no button is ever left blank.
#pragma once

#include <QIcon>
#include <QStringList>
#include <QStyle>

namespace tovral {

// The theme that the pictures come from.
inline constexpr const char* kIconTheme = "Tango";

// Where Debian installs icon themes: "icons" in each of $XDG_DATA_DIRS
// (/usr/local/share and /usr/share when unset). Not every Qt platform looks
// there by itself.
QStringList iconFolders();

// Adds folders to the icon search paths and makes Tango the theme when it is
// found there, with the desktop's theme behind it. True when Tango was found.
// Called once at start-up, before the main window is made.
bool useActionIconTheme(const QStringList& folders = iconFolders());

// The first of names that the themes have, else the style's picture.
QIcon actionIcon(const QStringList& names, QStyle::StandardPixmap last);

}  // namespace tovral
