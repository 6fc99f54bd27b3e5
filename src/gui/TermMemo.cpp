#include "gui/TermMemo.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "gui/DisplayText.h"

namespace tovral {

namespace {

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
    for (int i = 0; i < piece.erase && !cursor.atStart(); ++i) cursor.deletePreviousChar();
    if (!piece.text.empty()) cursor.insertText(displayText(piece.text));
    cursor.endEditBlock();
  }
  memo.setTextCursor(cursor);
  memo.ensureCursorVisible();
}

}  // namespace tovral
