#include "gui/UEdit.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/action/ActionFrame.h"
#include "core/action/Prompts.h"
#include "core/records/RecordChanges.h"
#include "core/records/RecordFile.h"
#include "core/records/RecordTransfer.h"
#include "gui/DisplayText.h"
#include "gui/KeptSize.h"
#include "ui_UEdit.h"

namespace tovral {

namespace {

constexpr int kClientWidth = 403;
constexpr int kClientHeight = 349;
constexpr int kFixedColumnWidth = 15;
constexpr int kNarrowColumnWidth = 60;
constexpr int kRowHeight = 18;
constexpr int kToolButtonWidth = 58;
constexpr const char* kCaptions[] = {"Device ID", "Events", "Message"};
// Dynamic property set on a cell editor once it has received its text; a new editor lacks it,
// which reads as false.
constexpr const char* kLoadedProperty = "RecordTextLoaded";

FileRequest recordFileRequest(bool save) {
  FileRequest request;
  request.save = save;
  request.filter = "EEPROM|*.eep";
  request.defaultSuffix = "eep";
  request.directory = ".";
  request.initialName = "*.eep";
  request.confirmOverwrite = false;
  return request;
}

}  // namespace

// The grid's cells over the window's lists: model row r is grid row r + 1,
// model column c grid column c + 1. The vertical header is the blank fixed
// column 0, the horizontal header the fixed row 0.
class RecordGridModel : public QAbstractTableModel {
 public:
  // Holds a reference to the window, which as parent also owns the model.
  RecordGridModel(TFEdit& window, QObject* parent) : QAbstractTableModel(parent), window_(window) {}

  // A valid parent means a cell, and cells of a table have no children.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : window_.records().count();
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : 3;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    // A place whose record the device did not give stands out.
    if (role == Qt::BackgroundRole && !window_.recordRead(index.row()))
      return QColor(255, 216, 216);
    if (role == Qt::ToolTipRole && !window_.recordRead(index.row()))
      return QStringLiteral("Not read from the device: its record here is not known");
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const RecordLists& lists = window_.records();
    const auto row = static_cast<std::size_t>(index.row());
    switch (index.column()) {
      case 0:
        return fieldText(lists.IdList[row]);
      case 1:
        return fieldText(lists.EventsList[row]);
      default:
        return fieldText(lists.MessageList[row]);
    }
  }

  // The vertical header answers with an empty string because the base class would show row numbers
  // there.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Vertical)
      return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    if (role == Qt::DisplayRole && section >= 0 && section < 3)
      return QString::fromLatin1(kCaptions[section]);
    if (role == Qt::FontRole) {
      QFont bold = window_.font();
      bold.setBold(true);
      return bold;
    }
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
  }

  // DrawGrid1SetEditText announces the change itself, so no dataChanged is emitted here. Model
  // cell (0, 2) becomes grid column 3, row 1.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid() || role != Qt::EditRole) return false;
    window_.DrawGrid1SetEditText(index.column() + 1, index.row() + 1, value.toString());
    return true;
  }

  void recordChanged(int record) {
    emit dataChanged(index(record, 0), index(record, 2), {Qt::DisplayRole, Qt::EditRole});
  }
  // Call this before the list grows and endInsert after it. The index is the place the new record
  // will have, so the current count means an append.
  void beginInsert(int record) { beginInsertRows({}, record, record); }
  void endInsert() { endInsertRows(); }
  void beginRemove(int record) { beginRemoveRows({}, record, record); }
  void endRemove() { endRemoveRows(); }
  void beginReset() { beginResetModel(); }
  void endReset() { endResetModel(); }

 private:
  TFEdit& window_;
};

namespace {

// The in-place editor of a cell: as many positions as the cell's mask, each
// taking any character, and every change stored at once.
class RecordCellDelegate : public QStyledItemDelegate {
 public:
  RecordCellDelegate(TFEdit& window, QObject* parent)
      : QStyledItemDelegate(parent), window_(window) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // Room for the mask's positions, and for the escapes the cell shows in
    // place of control bytes, so that the editor holds the whole text.
    const int column = index.column() + 1, row = index.row() + 1;
    const int escapes = static_cast<int>(window_.DrawGrid1GetEditText(column, row).size() -
                                         window_.DrawGrid1GetCellBytes(column, row).size());
    // If 8 bytes show as 11 characters, there are 3 escapes, and a mask of 8 positions gives a
    // maximum length of 11.
    editor->setMaxLength(static_cast<int>(window_.DrawGrid1GetEditMask(column, row).size()) +
                         escapes);
    // The window has to know the editor so that Delete does not remove a record while a cell is
    // being edited.
    window_.cellEditorOpened(editor);
    // Rows can be inserted or removed while the editor is open. The persistent index moves along
    // with its record and turns invalid when that is deleted, so typing cannot land in another
    // record.
    const QPersistentModelIndex cell(index);
    // textEdited fires for the user's typing but not for setText, so loading the editor does not
    // write back to the lists.
    connect(editor, &QLineEdit::textEdited, editor, [this, cell](const QString& text) {
      if (cell.isValid()) window_.DrawGrid1SetEditText(cell.column() + 1, cell.row() + 1, text);
    });
    return editor;
  }

  // The editor starts with the stored text once. Later refreshes of the cell
  // (each change is stored at once, trimmed or lower-cased) must not put the
  // stored form back under the user's cursor.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* line = static_cast<QLineEdit*>(editor);
    if (line->property(kLoadedProperty).toBool()) return;
    line->setText(window_.DrawGrid1GetEditText(index.column() + 1, index.row() + 1));
    line->setProperty(kLoadedProperty, true);
  }

  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* line = static_cast<QLineEdit*>(editor);
    // An editor the user has not typed in stores nothing, so opening and closing a cell leaves its
    // bytes as they were.
    if (line->isModified())
      window_.DrawGrid1SetEditText(index.column() + 1, index.row() + 1, line->text());
  }

 private:
  TFEdit& window_;
};

}  // namespace

TFEdit::TFEdit(QWidget* owner) : QDialog(owner), ui(new Ui::FEdit) {
  ui->setupUi(this);
  resize(kClientWidth, kClientHeight);
  FormCreate();
  // The design's size is the least; more room goes to the rows and the messages.
  keepDialogSize(this, "RecordEditor");
}

TFEdit::~TFEdit() {
  // An open cell editor commits when the window goes: while the lists are still here.
  hide();
  // The model is a child of the window and is deleted by the base class, after records_ is gone.
  // Detaching it here keeps the grid from reading the lists in between.
  ui->DrawGrid1->setModel(nullptr);
  delete ui;
}

void TFEdit::FormCreate() {
  // The form's font, MS Sans Serif 8 point, or what the desktop offers for it.
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  setFont(font);

  // ToolBar1 and ImageList1: icons from the style, so that they match the desktop.
  ui->ToolBar1->setFixedHeight(24);
  QStyle* s = style();
  ui->ToolButton1->setIcon(s->standardIcon(QStyle::SP_TrashIcon));
  ui->ToolButton2->setIcon(s->standardIcon(QStyle::SP_FileDialogNewFolder));
  ui->ToolButton4->setIcon(s->standardIcon(QStyle::SP_DialogApplyButton));
  ui->ToolButton5->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
  ui->ToolButton6->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
  for (QAction* action :
       {ui->ToolButton1, ui->ToolButton2, ui->ToolButton4, ui->ToolButton5, ui->ToolButton6}) {
    if (QWidget* button = ui->ToolBar1->widgetForAction(action)) {
      button->setObjectName(action->objectName() + "Button");
      // Wider only where the desktop's font would otherwise cut the caption.
      button->setFixedWidth(std::max(kToolButtonWidth, button->sizeHint().width()));
      button->setFocusPolicy(Qt::NoFocus);
    }
  }
  connect(ui->ToolButton1, &QAction::triggered, this, &TFEdit::ToolButton1Click);
  connect(ui->ToolButton2, &QAction::triggered, this, &TFEdit::ToolButton2Click);
  connect(ui->ToolButton4, &QAction::triggered, this, &TFEdit::ToolButton4Click);
  connect(ui->ToolButton5, &QAction::triggered, this, &TFEdit::ToolButton5Click);
  connect(ui->ToolButton6, &QAction::triggered, this, &TFEdit::ToolButton6Click);

  // DrawGrid1: rows of 18 pixels, a blank fixed column of 15, the narrow
  // columns wide enough for their captions and the message column taking
  // what the window leaves.
  model_ = new RecordGridModel(*this, this);
  ui->DrawGrid1->setModel(model_);
  ui->DrawGrid1->setItemDelegate(new RecordCellDelegate(*this, this));
  QHeaderView* fixedColumn = ui->DrawGrid1->verticalHeader();
  fixedColumn->setSectionResizeMode(QHeaderView::Fixed);
  fixedColumn->setMinimumSectionSize(kRowHeight);
  fixedColumn->setDefaultSectionSize(kRowHeight);
  fixedColumn->setFixedWidth(kFixedColumnWidth);
  fixedColumn->setHighlightSections(false);
  QHeaderView* fixedRow = ui->DrawGrid1->horizontalHeader();
  fixedRow->setSectionResizeMode(QHeaderView::Fixed);
  fixedRow->setFixedHeight(kRowHeight);
  fixedRow->setHighlightSections(false);
  fixedRow->setStretchLastSection(true);
  int narrowWidths = 0;
  for (int column : {0, 1}) {
    const int width = std::max(kNarrowColumnWidth, captionWidth(column));
    ui->DrawGrid1->setColumnWidth(column, width);
    narrowWidths += width;
  }
  ui->DrawGrid1->setColumnWidth(
      2, std::max(captionWidth(2), kClientWidth - kFixedColumnWidth - narrowWidths - 26));
  ui->DrawGrid1->installEventFilter(this);
  connect(ui->DrawGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { refreshStatus(); });
  setTabOrder(ui->DrawGrid1, ui->DrawGrid1);

  // StatusBar1: panel 0 the record position, panel 1 always empty.
  ui->StatusBar1->setFixedHeight(19);
  StatusPanel0 = new QLabel(this);
  StatusPanel0->setObjectName("StatusPanel0");
  StatusPanel0->setFixedWidth(120);
  StatusPanel1 = new QLabel(this);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel1->setFixedWidth(50);
  ui->StatusBar1->addWidget(StatusPanel0);
  ui->StatusBar1->addWidget(StatusPanel1);
  refreshStatus();
}

// What the fixed row needs to show a column's caption whole: the caption in
// the fixed row's bold font and the header's margins on both sides.
int TFEdit::captionWidth(int column) const {
  const QHeaderView* fixedRow = ui->DrawGrid1->horizontalHeader();
  const QFont bold = model_->headerData(column, Qt::Horizontal, Qt::FontRole).value<QFont>();
  const QString caption = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  const int margin = fixedRow->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, fixedRow);
  // One pixel more for the grid line between two cells.
  return QFontMetrics(bold).horizontalAdvance(caption) + 2 * margin + 1;
}

void TFEdit::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centres the window without its frame: in a free area of 1920 by 1040 at the origin, (959, 519)
  // - (201, 174) places it at (758, 345).
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  ui->DrawGrid1->setFocus();
}

bool TFEdit::edit(RecordLists& records) {
  if (read_) readWhole_ = recordsReadWhole(records, *read_);
  setRecords(records);
  if (exec() != QDialog::Accepted) return false;
  records = records_;
  return true;
}

void TFEdit::readWas(const MemoryBytes& read) {
  read_ = read;
}

bool TFEdit::recordRead(int index) const {
  return !read_ || index < readWhole_;
}

std::vector<Change> TFEdit::pendingChanges() const {
  if (read_) return recordChanges(started_, records_, *read_);
  // Without a read pass, every record given counts as the device's.
  MemoryBytes all;
  for (const RecordWrite& w : recordsWritePlan(started_)) all[w.address] = w.value;
  return recordChanges(started_, records_, all);
}

void TFEdit::setRecords(const RecordLists& records) {
  started_ = records;
  showRecords(records);
}

void TFEdit::showRecords(const RecordLists& records) {
  model_->beginReset();
  records_ = records;
  model_->endReset();
  if (records_.count() > 0) setCurrentCell(1, 1);
  refreshStatus();
}

// Gives 1 also when no cell is current, so callers must still compare the result with the record
// count.
int TFEdit::currentRow() const {
  const QModelIndex current = ui->DrawGrid1->currentIndex();
  return current.isValid() ? current.row() + 1 : 1;
}

void TFEdit::setCurrentCell(int column, int row) {
  ui->DrawGrid1->setCurrentIndex(model_->index(row - 1, column - 1));
}

// Has to be called after each change of the count, because the selection signal reports moves of
// the current cell, not added or removed rows.
void TFEdit::refreshStatus() {
  StatusPanel0->setText(QString("Record %1 of %2").arg(currentRow()).arg(records_.count()));
}

QString TFEdit::DrawGrid1GetEditMask(int column, int row) const {
  // Row 0, column 0 and anything past the lists have no mask; the check also keeps the index into
  // IdList in range.
  if (column < 1 || column > 3 || row < 1 || row > records_.count()) return {};
  const std::string& id = records_.IdList[static_cast<std::size_t>(row - 1)];
  return QString::fromStdString(editMask(static_cast<RecordColumn>(column), id));
}

std::string TFEdit::DrawGrid1GetCellBytes(int column, int row) const {
  if (column < 1 || column > 3 || row < 1 || row > records_.count()) return {};
  const MessageRecord record = records_.record(row - 1);
  switch (static_cast<RecordColumn>(column)) {
    case RecordColumn::Id:
      return record.id;
    case RecordColumn::Events:
      return record.events;
    case RecordColumn::Message:
      return record.message;
  }
  return {};
}

QString TFEdit::DrawGrid1GetEditText(int column, int row) const {
  return fieldText(DrawGrid1GetCellBytes(column, row));
}

// Typing, the closing of an editor and the model's setData all store through here. Cells outside
// the records are ignored.
void TFEdit::DrawGrid1SetEditText(int column, int row, const QString& text) {
  if (column < 1 || column > 3 || row < 1 || row > records_.count()) return;
  const int index = row - 1;
  // Escapes the cell showed and the user kept stand for their bytes again.
  const std::string bytes = fieldBytes(text, DrawGrid1GetCellBytes(column, row));
  switch (static_cast<RecordColumn>(column)) {
    case RecordColumn::Id:
      records_.setId(index, bytes);
      break;
    case RecordColumn::Events:
      records_.setEvents(index, bytes);
      break;
    case RecordColumn::Message:
      records_.setMessage(index, bytes);
      break;
  }
  // Makes the grid show the stored form, which can differ from the typed one. An open editor keeps
  // its text because it is already marked as loaded.
  model_->recordChanged(index);
}

void TFEdit::cellEditorOpened(QWidget* editor) {
  // The QPointer becomes null when the editor is deleted, so it needs no clearing.
  cellEditor_ = editor;
}

// A closed editor is hidden at once and deleted later.
bool TFEdit::cellEditorOpen() const {
  return cellEditor_ && cellEditor_->isVisible();
}

void TFEdit::DrawGrid1KeyDown(int key) {
  switch (key) {
    case Qt::Key_Down:
      // The key still goes on to the grid, which then moves to the new row: with 5 records and the
      // cursor on row 5, record 6 is appended and becomes current. At MaxRecords nothing is added.
      if (currentRow() == records_.count() && records_.count() < MaxRecords) {
        model_->beginInsert(records_.count());
        records_.appendEmpty();
        model_->endInsert();
        refreshStatus();
      }
      break;
    case Qt::Key_Insert:
      ToolButton2Click();
      break;
    case Qt::Key_Delete:
      if (!cellEditorOpen()) ToolButton1Click();
      break;
    default:
      break;
  }
}

// Returning true ends the key here; the other keys continue to the grid after DrawGrid1KeyDown has
// run.
bool TFEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->DrawGrid1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    DrawGrid1KeyDown(key);
    // Insert and Delete are the window's; a grid would take them for typing.
    if (key == Qt::Key_Insert || key == Qt::Key_Delete) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFEdit::ToolButton1Click() {
  const int index = currentRow() - 1;
  // The last remaining record cannot be deleted, so this handler does not empty the lists.
  if (records_.count() < 2 || index < 0 || index >= records_.count()) return;
  model_->beginRemove(index);
  records_.remove(index);
  model_->endRemove();
  // The grid picks its new current cell while the old count still holds, so the text must be
  // rebuilt now.
  refreshStatus();
}

// Inserts before the current record. With no records it does nothing, since index 0 is not below a
// count of 0.
void TFEdit::ToolButton2Click() {
  const int index = currentRow() - 1;
  if (index < 0 || index >= records_.count() || records_.count() >= MaxRecords) return;
  // Taken before the insertion for its column; the row is already in index.
  const QModelIndex current = ui->DrawGrid1->currentIndex();
  model_->beginInsert(index);
  records_.insertEmpty(index);
  model_->endInsert();
  // The new record takes the place of the current one, as in the grid's rows.
  setCurrentCell(current.isValid() ? current.column() + 1 : 1, index + 1);
  refreshStatus();
}

void TFEdit::ToolButton4Click() {
  // What goes to the device is said before it goes.
  if (askSaveQuestion(pendingChanges())) accept();
}

void TFEdit::done(int result) {
  closingResult_ = result;
  bool canClose = true;
  FormCloseQuery(canClose);
  if (canClose) QDialog::done(result);
}

void TFEdit::FormCloseQuery(bool& canClose) {
  if (closingResult_ == Accepted) return;
  if (records_ != started_ && !askDropChanges()) canClose = false;
}

void TFEdit::ToolButton5Click() {
  const std::optional<std::string> path = prompts().fileName(recordFileRequest(false));
  if (!path) return;
  RecordLists loaded;
  std::string error;
  std::vector<std::string> problems;
  if (!loadRecordFile(*path, loaded, error, &problems)) {
    showStandardError(error);
    return;
  }
  // Loaded, not given: the device still holds what the edit started with.
  showRecords(loaded);
  if (problems.empty()) return;
  // Loaded as the old rules take it, but the user learns what was cut or
  // skipped before writing it to a device.
  MessageRequest box;
  box.icon = PromptIcon::Warning;
  box.title = applicationTitle();
  box.text = "Loaded " + std::to_string(loaded.count()) + " records from " +
             fieldText(*path).toStdString() +
             ", not all of it as it stands: lines past the last record are skipped, a line "
             "without two TABs is cut into fields as it falls.";
  constexpr std::size_t kListed = 10;
  for (std::size_t i = 0; i < problems.size() && i < kListed; ++i)
    box.detail += (i ? "\n" : "") + fieldText(problems[i]).toStdString();
  if (problems.size() > kListed)
    box.detail += "\nand " + std::to_string(problems.size() - kListed) + " more";
  prompts().message(box);
}

// Text in a cell still being edited is saved too, as each keystroke is already in records_. A
// failure is reported and the window stays open.
void TFEdit::ToolButton6Click() {
  const std::optional<std::string> path = prompts().fileName(recordFileRequest(true));
  if (!path) return;
  std::string error;
  if (!saveRecordFile(*path, records_, error)) showStandardError(error);
}

}  // namespace tovral
