// The record editor window: the device's message records in a grid of three
// text columns (Device ID, Events, Message) where the user changes, inserts,
// appends and deletes records, loads and saves record files (.eep), and asks
// for the records to be written with Write. Closed any other way (Esc, the
// title bar) with records that differ from the ones it was given, it asks
// before it drops them. The window never touches the port: it is the record
// flow's editor. Its texts are not localised.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

#include "core/action/ChangeList.h"
#include "core/records/RecordFlow.h"
#include "core/records/RecordLists.h"

class QLabel;

namespace Ui {
class FEdit;
}

namespace tovral {

class RecordGridModel;

class TFEdit : public QDialog, public RecordEditor {
  Q_OBJECT
 public:
  explicit TFEdit(QWidget* owner);
  ~TFEdit() override;

  Ui::FEdit* ui;
  QLabel* StatusPanel0 = nullptr;
  QLabel* StatusPanel1 = nullptr;

  // RecordEditor: shows the records modally; true when the window ended
  // through Write, records then holding what the user left.
  bool edit(RecordLists& records) override;
  // The bytes the read pass got: the records past those read whole stand
  // out, and Write's question lists them.
  void readWas(const MemoryBytes& read) override;
  // What Write would change on the device, against the records edit() gave.
  std::vector<Change> pendingChanges() const;
  // Whether the device's record at this place (from 0) is known.
  bool recordRead(int index) const;

  // The three lists; setting them also sets the grid's row count. The lists
  // set are what a close without Write compares with.
  const RecordLists& records() const { return records_; }
  void setRecords(const RecordLists& records);
  // The grid's row count: the records and the header row.
  int rowCount() const { return records_.count() + 1; }
  // The grid's current row, 1 for the first record.
  int currentRow() const;
  void setCurrentCell(int column, int row);
  // Whether an in-place editor is open on a cell.
  bool cellEditorOpen() const;
  void cellEditorOpened(QWidget* editor);

  // Handlers, named as in the form. Cells are given in grid coordinates:
  // row 0 is the header, column 0 the blank fixed column.
  QString DrawGrid1GetEditMask(int column, int row) const;
  // A cell's bytes, and its text as shown (control bytes escaped).
  std::string DrawGrid1GetCellBytes(int column, int row) const;
  QString DrawGrid1GetEditText(int column, int row) const;
  void DrawGrid1SetEditText(int column, int row, const QString& text);
  // Down on the last row appends a record, Insert inserts one, Delete
  // deletes the current one unless a cell is being edited.
  void DrawGrid1KeyDown(int key);
  void ToolButton1Click();  // Delete
  void ToolButton2Click();  // Insert
  void ToolButton4Click();  // Write
  void ToolButton5Click();  // Load
  void ToolButton6Click();  // Save
  void FormCloseQuery(bool& canClose);

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  int captionWidth(int column) const;
  void refreshStatus();
  void showRecords(const RecordLists& records);

  RecordLists records_;
  RecordLists started_;  // as the edit was given them
  std::optional<MemoryBytes> read_;
  int readWhole_ = MaxRecords;  // records read whole, from the first
  int closingResult_ = Rejected;
  RecordGridModel* model_ = nullptr;
  QPointer<QWidget> cellEditor_;
};

}  // namespace tovral
