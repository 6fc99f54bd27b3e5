// Resizable dialogs that open at the size they were last left at: the size is
// kept in Tovral.ini (see core/files/WindowSizes.h) when the dialog is hidden,
// and taken back, within the dialog's minimum and its screen, when the next
// one is made.
#pragma once

class QWidget;

namespace tovral {

// Makes dialog resizable from its present size (its minimum from now on) up,
// resizes it to the size kept for key, and keeps its size when it is hidden
// at a size other than the one it opened at. Call once, after the dialog has
// its design size and before it is placed on the screen.
void keepDialogSize(QWidget* dialog, const char* key);

}  // namespace tovral
