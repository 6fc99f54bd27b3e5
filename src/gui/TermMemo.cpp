#include "gui/TermMemo.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "core/files/Escape.h"
#include "gui/DisplayText.h"

namespace tovral {

namespace {

// A backspace erases what one received byte put there: a control byte shown
// as its escape ("\x1B") goes whole.
void erasePrevious(QTextCursor& cursor) {
  QTextCursor escape = cursor;
  escape.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 4);
  const QString shown = escape.selectedText();
  if (shown.size() == 4 && shown.startsWith(QLatin1String("\\x")) &&
      unescapeBytes(textBytes(shown)).size() == 1) {
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 4);
    cursor.removeSelectedText();
    return;
  }
  cursor.deletePreviousChar();
}

void cutMemo(QPlainTextEdit& memo, QStringList& memoBuffer) {
  // The raw text keeps every character as typed (plain text would turn a
  // no-break space into a space); blocks are split by paragraph separators.
  memoBuffer = memo.document()->toRawText().split(QChar::ParagraphSeparator);
  if (!memoBuffer.isEmpty() && memoBuffer.last().isEmpty()) memoBuffer.removeLast();
  cutMemoLines(memoBuffer);
  // Every line ends in a break, the last one too, so the next byte starts a
  // line of its own.
  memo.setPlainText(memoBuffer.join(QChar('\n')) + QChar('\n'));
}

}  // namespace

void typeIntoMemo(QPlainTextEdit& memo, QStringList& memoBuffer, const TypedPiece& piece) {
  QTextDocument* document = memo.document();
  const int lines = memoLineCount(document->blockCount(), document->lastBlock().length() <= 1);
  if (memoNeedsCut(lines)) cutMemo(memo, memoBuffer);

  QTextCursor cursor(document);
  cursor.setPosition(caretPosition(document->characterCount() - 1));
  if (piece.erase > 0 || !piece.text.empty()) {
    cursor.beginEditBlock();
    for (int i = 0; i < piece.erase && !cursor.atStart(); ++i) erasePrevious(cursor);
    if (!piece.text.empty()) cursor.insertText(terminalText(piece.text));
    cursor.endEditBlock();
  }
  memo.setTextCursor(cursor);
  memo.ensureCursorVisible();
}

}  // namespace tovral
