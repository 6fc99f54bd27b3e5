// The command and event table dialog: a grid of flags, one row per table
// entry with a caption, one column per bit, toggled by double click or space;
// .cfc / .cfe files; "Save?" on OK. Closed any other way with rows that
// differ from the ones it was given, it asks before it drops them.
//
// StringGrid1's horizontal header is the grid's title row, so the widget's
// row r - 1 shows data row r; its columns are the grid's own (0 the captions,
// 1 and on the bits). Handlers and the table rules count rows from 1.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <array>
#include <optional>
#include <vector>

#include "core/action/ActionResult.h"
#include "core/action/ChangeList.h"
#include "core/action/Prompts.h"
#include "core/config/ConfigTables.h"
#include "core/config/TableConfigFlow.h"

class QPainter;
class QRect;

namespace Ui {
class ADialog;
}

namespace tovral {

class TADialog : public QDialog {
  Q_OBJECT
 public:
  explicit TADialog(QWidget* owner);
  ~TADialog() override;

  Ui::ADialog* ui;

  // Builds the rows of mode 1 (commands) or any other (events) from the
  // captions of Vyxstr.ini and shows them, all zero.
  void SetMode(int mode);
  // Shows rows built elsewhere, with their values: what a close without OK
  // compares with.
  void setTable(const TableRows& rows);
  // The rows with their values as toggled and loaded.
  const TableRows& table() const { return rows_; }
  // The bytes the read batch got: rows it did not get stand out, and OK's
  // question lists them. Without it every row counts as read.
  void readWas(const MemoryBytes& read);
  // What OK would change on the device, against the rows setTable() gave.
  std::vector<Change> pendingChanges() const;
  // Whether data row `row` (from 1) was read from the device.
  bool rowRead(int row) const;

  // The current cell in the design's numbering: column 1.., row 1...
  int currentColumn() const;
  int currentRow() const;

  // Pictures for the cells: 0 the check mark of a set bit, 1 a cross.
  std::array<QPixmap, 2> ImageList1;

  // Handlers, named as in the form.
  void FormCreate();
  void StringGrid1DrawCell(QPainter& painter, int column, int row, const QRect& rect);
  void StringGrid1DblClick();
  void StringGrid1KeyPress(char32_t key);
  void FormCloseQuery(bool& canClose);
  void BitBtn1Click();  // Load
  void BitBtn2Click();  // Save

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showRows();
  FileRequest fileRequest(bool save) const;

  MemoryBytes readBytes() const;

  TableRows rows_;
  TableRows started_;  // as the edit was given them
  std::optional<MemoryBytes> read_;
  int closingResult_ = Rejected;
};

// The dialog as the flow's editor: shown fresh, modally, and released when
// the edit is over.
class TableDialogEditor : public TableEditor {
 public:
  explicit TableDialogEditor(QWidget* owner) : owner_(owner) {}
  void readWas(const MemoryBytes& read) override { read_ = read; }
  bool edit(TableRows& rows) override;

 private:
  QWidget* owner_;
  std::optional<MemoryBytes> read_;
};

}  // namespace tovral
