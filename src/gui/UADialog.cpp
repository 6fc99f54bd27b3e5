#include "gui/UADialog.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QPen>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/action/ActionFrame.h"
#include "core/action/Prompts.h"
#include "core/config/TableChanges.h"
#include "core/files/IniFile.h"
#include "core/files/IniStore.h"
#include "core/files/InstalledFiles.h"
#include "gui/DisplayText.h"
#include "gui/KeptSize.h"
#include "gui/LocalizeForm.h"
#include "ui_UADialog.h"

namespace tovral {

namespace {

constexpr int kRowHeight = 18;
constexpr int kColumnWidth = 50;
constexpr int kCommandCaptionWidth = 160;
constexpr int kEventCaptionWidth = 210;
// Side of the square pictures in pixels; at 16 it leaves one pixel above and below in a row of 18.
constexpr int kPictureSize = 16;

QPixmap checkMark() {
  QPixmap picture(kPictureSize, kPictureSize);
  // A new pixmap has undefined content; the transparent fill also lets the cell's background and
  // selection show around the strokes.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 150, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
  return picture;
}

QPixmap cross() {
  QPixmap picture(kPictureSize, kPictureSize);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(200, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
  p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
  return picture;
}

// Column 0 looks like the title row, a fixed cell; the bit cells get their
// background, selection and focus as usual, then the dialog's picture.
class GridCellDelegate : public QStyledItemDelegate {
 public:
  // The dialog is the parent too, so it deletes the delegate and dialog_ needs no care of its own.
  explicit GridCellDelegate(TADialog* dialog) : QStyledItemDelegate(dialog), dialog_(dialog) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (index.column() == 0) {
      QStyleOptionHeader header;
      header.rect = option.rect;
      // The cell is disabled so that it never becomes current; its caption
      // is not, and shows in the colours of the title row.
      header.palette = option.widget ? option.widget->palette() : dialog_->palette();
      header.fontMetrics = option.fontMetrics;
      header.state = QStyle::State_Enabled | QStyle::State_Raised;
      header.text = index.data(Qt::DisplayRole).toString();
      header.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
      header.orientation = Qt::Vertical;
      // The painter is shared by all cells of the view, so the font set here must not carry over
      // to the next one.
      painter->save();
      painter->setFont(option.font);
      const QWidget* view = option.widget;
      QStyle* style = view ? view->style() : dialog_->style();
      style->drawControl(QStyle::CE_Header, &header, painter, view);
      painter->restore();
      return;
    }
    // The base class fills the background, so the picture has to come after it. The model does not
    // count the title row but the table does: model row 0 is table row 1.
    QStyledItemDelegate::paint(painter, option, index);
    dialog_->StringGrid1DrawCell(*painter, index.column(), index.row() + 1, option.rect);
  }

 private:
  TADialog* dialog_;
};

}  // namespace

TADialog::TADialog(QWidget* owner) : QDialog(owner), ui(new Ui::ADialog) {
  ui->setupUi(this);
  // The design's size is the least; taller shows more rows at once.
  resize(438, 408);
  keepDialogSize(this, "TableDialog");
  // The grid and buttons in place already, before the dialog is first shown.
  layout()->activate();
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());

  ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  ui->OKBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  ui->CancelBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  ImageList1 = {checkMark(), cross()};

  QTableWidget* grid = ui->StringGrid1;
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  font.setBold(true);
  grid->setFont(font);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setMinimumSectionSize(kRowHeight);
  grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
  QHeaderView* titles = grid->horizontalHeader();
  titles->setMinimumSectionSize(8);
  titles->setDefaultSectionSize(kColumnWidth);
  titles->setSectionResizeMode(QHeaderView::Interactive);
  titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  titles->setFixedHeight(kRowHeight);
  // A click on a title selects nothing and leaves the current cell where it is.
  titles->setSectionsClickable(false);
  titles->setHighlightSections(false);
  grid->setItemDelegate(new GridCellDelegate(this));
  grid->installEventFilter(this);
  grid->viewport()->installEventFilter(this);
  titles->viewport()->installEventFilter(this);

  connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->BitBtn1, &QPushButton::clicked, this, &TADialog::BitBtn1Click);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &TADialog::BitBtn2Click);

  // The dialog opens with the focus on OK, not on the grid.
  ui->OKBtn->setFocus();

  FormCreate();
  rows_.RowAddresses.fill(kRowEndMark);
  started_ = rows_;
  showRows();
}

// Frees only the structure of pointers; the widgets are children of the dialog and go with it.
TADialog::~TADialog() {
  delete ui;
}

void TADialog::FormCreate() {
  LocalizeForm(this);
}

// Replaces the whole table, so changes made to the earlier rows are lost.
void TADialog::SetMode(int mode) {
  setTable(buildTableRows(mode, IniFile(localisationFilePath())));
}

void TADialog::setTable(const TableRows& rows) {
  rows_ = started_ = rows;
  // The command caption is the localised one; the event caption is fixed.
  if (!isCommandMode(rows_.Mode)) setWindowTitle(QStringLiteral("Config for EVENT"));
  showRows();
}

void TADialog::showRows() {
  QTableWidget* grid = ui->StringGrid1;
  grid->clear();
  grid->setColumnCount(rows_.gridColumnCount());
  grid->setRowCount(rows_.gridRowCount() - 1);
  QStringList titles{QString()};
  for (const auto& title : columnTitles(rows_.Mode)) titles << QString::fromStdString(title);
  grid->setHorizontalHeaderLabels(titles);
  grid->setColumnWidth(0, isCommandMode(rows_.Mode) ? kCommandCaptionWidth : kEventCaptionWidth);
  for (int c = 1; c < grid->columnCount(); ++c) grid->setColumnWidth(c, kColumnWidth);
  for (int r = 0; r < grid->rowCount(); ++r) {
    const std::string caption =
        r < static_cast<int>(rows_.RowCaptions.size()) ? rows_.RowCaptions[r] : std::string();
    auto* item = new QTableWidgetItem(fieldText(caption));
    // A fixed cell: never current, never selected.
    item->setFlags(Qt::NoItemFlags);
    if (!rowRead(r + 1))
      item->setToolTip(
          QStringLiteral("Not read from the device: what this row shows is not its "
                         "value"));
    grid->setItem(r, 0, item);
  }
  grid->setCurrentCell(0, 1);
  grid->viewport()->update();
}

// The column as the table counts it, the same as the widget's since captions take column 0.
// Without a current cell it is 1.
int TADialog::currentColumn() const {
  const QModelIndex index = ui->StringGrid1->currentIndex();
  return index.isValid() ? index.column() : 1;
}

// The row as the table counts it, one more than the widget's because of the title row. Without a
// current cell it is 1.
int TADialog::currentRow() const {
  const QModelIndex index = ui->StringGrid1->currentIndex();
  return index.isValid() ? index.row() + 1 : 1;
}

void TADialog::readWas(const MemoryBytes& read) {
  read_ = read;
  showRows();
}

MemoryBytes TADialog::readBytes() const {
  if (read_) return *read_;
  MemoryBytes all;
  for (int r = 0; r < rows_.rowCount(); ++r) all[rows_.RowAddresses[r]] = 0;
  return all;
}

bool TADialog::rowRead(int row) const {
  if (!read_ || row < 1 || row > rows_.rowCount()) return true;
  return read_->count(rows_.RowAddresses[row - 1]) > 0;
}

std::vector<Change> TADialog::pendingChanges() const {
  return tableChanges(started_, rows_, readBytes());
}

void TADialog::StringGrid1DrawCell(QPainter& painter, int column, int row, const QRect& rect) {
  // A row the device did not give stands out: what it shows is no value of the device's.
  if (!rowRead(row)) painter.fillRect(rect, QColor(255, 0, 0, 50));
  if (row < 1 || column < 1 || !cellChecked(rows_, column, row)) return;
  // The centre as the cell's exclusive right and bottom edges give it.
  const int x = (rect.left() + rect.left() + rect.width()) / 2 - kPictureSize / 2;
  const int y = (rect.top() + rect.top() + rect.height()) / 2 - kPictureSize / 2;
  painter.drawPixmap(x, y, ImageList1[0]);
}

// Acts on the current cell, not on the mouse position, which is why the space key can share it.
// The cell has no item to signal a change, so the repaint is asked for here.
void TADialog::StringGrid1DblClick() {
  toggleCell(rows_, currentColumn(), currentRow());
  ui->StringGrid1->viewport()->update();
}

void TADialog::StringGrid1KeyPress(char32_t key) {
  if (key == U' ') StringGrid1DblClick();
}

bool TADialog::eventFilter(QObject* watched, QEvent* event) {
  QTableWidget* grid = ui->StringGrid1;
  // The title row counts as well: a double click there toggles whichever cell is current.
  // Returning false lets the widget handle the event too.
  if (event->type() == QEvent::MouseButtonDblClick &&
      (watched == grid->viewport() || watched == grid->horizontalHeader()->viewport())) {
    // The first click has already moved the current cell, where it could.
    StringGrid1DblClick();
    return false;
  }
  if (event->type() == QEvent::KeyPress && watched == grid) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // As code points, so that a character outside the 16-bit range arrives as one value and not as
    // half a surrogate pair.
    const auto chars = key->text().toUcs4();
    // Typed characters are the handler's; the grid's search-as-you-type would
    // move the current cell.
    if (!chars.isEmpty() && chars.front() >= 0x20 && chars.front() != 0x7F) {
      StringGrid1KeyPress(chars.front());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The result is stored first because FormCloseQuery decides by it. When canClose comes back false
// the base class is not called, so the dialog stays open and exec does not return.
void TADialog::done(int result) {
  closingResult_ = result;
  bool canClose = true;
  FormCloseQuery(canClose);
  if (canClose) QDialog::done(result);
}

void TADialog::FormCloseQuery(bool& canClose) {
  if (closingResult_ != Accepted) {
    if (rows_ != started_ && !askDropChanges()) canClose = false;
    return;
  }
  if (!askSaveQuestion(pendingChanges())) canClose = false;
}

// The filter, first name and suffix follow the mode of the current table, so command and event
// tables each get their own kind of file.
FileRequest TADialog::fileRequest(bool save) const {
  const TableFileKind kind = tableFileKind(rows_.Mode);
  FileRequest request;
  request.save = save;
  request.filter = kind.filter;
  request.initialName = kind.initialName;
  request.defaultSuffix = kind.defaultSuffix;
  // The open dialog starts wherever the file dialogs last were.
  request.directory = save ? "." : "";
  request.confirmOverwrite = false;
  return request;
}

void TADialog::BitBtn1Click() {
  const auto path = prompts().fileName(fileRequest(false));
  if (!path) return;
  try {
    const IniFile file(*path);
    // Loading a file that lacks rows would set them to 0: the rows stay.
    const std::vector<std::string> problems = tableFileProblems(file, rows_);
    // Returns before loadTableFile, with each problem on a line of its own in the detail text.
    if (!problems.empty()) {
      MessageRequest box;
      box.icon = PromptIcon::Warning;
      box.title = applicationTitle();
      box.text = fieldText(*path).toStdString() + " was not loaded: it is no " +
                 (isCommandMode(rows_.Mode) ? ".cfc" : ".cfe") + " file of this table.";
      for (const std::string& p : problems)
        box.detail += (box.detail.empty() ? "" : "\n") + fieldText(p).toStdString();
      prompts().message(box);
      return;
    }
    loadTableFile(file, rows_);
  } catch (const std::exception& e) {
    showStandardError(e.what());
  }
  // Also reached after an exception, so the grid shows whatever rows_ then holds.
  ui->StringGrid1->viewport()->update();
}

// A cancelled file choice ends quietly; a failed write is reported and the dialog stays open, so
// the user can try another name.
void TADialog::BitBtn2Click() {
  const auto path = prompts().fileName(fileRequest(true));
  if (!path) return;
  try {
    // All rows or none: a save that fails leaves the file as it was.
    writeIniWhole(*path, [&](IniFile& file) { saveTableFile(file, rows_); });
  } catch (const std::exception& e) {
    showStandardError(e.what());
  }
}

bool TableDialogEditor::edit(TableRows& rows) {
  auto dialog = std::make_unique<TADialog>(owner_);
  dialog->setTable(rows);
  if (read_) dialog->readWas(*read_);
  if (dialog->exec() != QDialog::Accepted) return false;
  rows = dialog->table();
  return true;
}

}  // namespace tovral
