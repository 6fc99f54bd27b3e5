// The memo side of the terminal: applies a typed piece to Memo1.
#pragma once

#include <QPlainTextEdit>
#include <QStringList>

#include "core/terminal/TermDisplay.h"

namespace tovral {

// Shortens the memo through memoBuffer when it holds more than 500 lines, puts
// the caret at character 65535 or the end of the text, whichever comes first,
// and applies the piece there in one edit, leaving the caret after it with
// nothing selected and in view.
void typeIntoMemo(QPlainTextEdit& memo, QStringList& memoBuffer, const TypedPiece& piece);

}  // namespace tovral
