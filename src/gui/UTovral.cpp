#include "gui/UTovral.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "core/action/Prompts.h"
#include "core/action/WriteChoices.h"
#include "core/files/FileStore.h"
#include "core/files/IniFile.h"
#include "core/files/InstalledFiles.h"
#include "core/records/RecordFlow.h"
#include "gui/AccessKeys.h"
#include "gui/ActionIcons.h"
#include "gui/ComUnit.h"
#include "gui/CommThread.h"
#include "gui/ConfigAction.h"
#include "gui/DisplayText.h"
#include "gui/LocalizeForm.h"
#include "gui/TermBar.h"
#include "gui/TermMemo.h"
#include "gui/TermThread.h"
#include "gui/UEdit.h"
#include "ui_UTovral.h"

namespace tovral {

TFTovral* FTovral = nullptr;

namespace {

QAction* makeAction(QObject* owner, const char* name, const char* text, int tag) {
  auto* action = new QAction(QString::fromLatin1(text), owner);
  action->setObjectName(QString::fromLatin1(name));
  action->setProperty("Tag", tag);
  return action;
}

// A named separator, so that a text given to it in Vyxstr.ini finds it.
QAction* makeSeparator(QObject* owner, const char* name) {
  auto* action = new QAction(owner);
  action->setObjectName(QString::fromLatin1(name));
  action->setSeparator(true);
  return action;
}

}  // namespace

TFTovral::TFTovral(QWidget* parent) : QMainWindow(parent), ui(new Ui::FTovral) {
  ui->setupUi(this);
  FTovral = this;

  // Separators of the Actions menu and the drop-down menus of the tool buttons.
  ui->Actions1->insertAction(ui->GpsConfig1, makeSeparator(this, "N3"));
  ui->Actions1->insertAction(ui->GpsConfig2, makeSeparator(this, "N4"));
  ui->Actions1->insertAction(ui->term, makeSeparator(this, "N2"));

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  Custom1 = makeAction(this, "Custom1", "Custom", 0);
  PopupMenu1->addAction(Custom1);
  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName("PopupMenu2");
  Log1 = makeAction(this, "Log1", "Log  download", 1);
  PopupMenu2->addAction(Log1);
  PopupMenu3 = new QMenu(this);
  PopupMenu3->setObjectName("PopupMenu3");
  CfgCMND = makeAction(this, "CfgCMND", "Config for COMMAND ", 1);
  CfgEV = makeAction(this, "CfgEV", "Config for EVENT", 2);
  Edit1 = makeAction(this, "Edit1", "Edit", 0);
  PopupMenu3->addActions({CfgCMND, CfgEV, Edit1});
  ui->ToolButton14->setMenu(PopupMenu1);
  ui->ToolButton3->setMenu(PopupMenu2);
  ui->ToolButton16->setMenu(PopupMenu3);

  // ImageList1: one picture per kind of action, on its tool button and menu
  // items, from the theme that useActionIconTheme chose at start-up.
  const QIcon settings = actionIcon({"preferences-system"}, QStyle::SP_FileDialogDetailedView);
  const QIcon download = actionIcon({"document-save", "go-down"}, QStyle::SP_ArrowDown);
  const QIcon stop = actionIcon({"process-stop"}, QStyle::SP_BrowserStop);
  const QIcon general =
      actionIcon({"document-properties", "preferences-other"}, QStyle::SP_FileDialogInfoView);
  const QIcon tables = actionIcon({"x-office-spreadsheet"}, QStyle::SP_FileDialogListView);
  const QIcon edit =
      actionIcon({"accessories-text-editor", "document-edit"}, QStyle::SP_FileDialogContentsView);
  const QIcon terminal = actionIcon({"utilities-terminal"}, QStyle::SP_ComputerIcon);
  const QIcon command = actionIcon({"go-next", "mail-send"}, QStyle::SP_CommandLink);
  const QIcon exit =
      actionIcon({"system-log-out", "application-exit"}, QStyle::SP_DialogCloseButton);
  ui->ToolButton2->setIcon(settings);
  ui->ToolButton3->setIcon(download);
  ui->Logdownload1->setIcon(download);
  Log1->setIcon(download);
  ui->ToolButton7->setIcon(stop);
  ui->ToolButton11->setIcon(general);
  ui->GpsConfig1->setIcon(general);
  ui->ToolButton16->setIcon(tables);
  ui->GpsConfig2->setIcon(tables);
  ui->CfgrEV1->setIcon(tables);
  CfgCMND->setIcon(tables);
  CfgEV->setIcon(tables);
  ui->Edit2->setIcon(edit);
  Edit1->setIcon(edit);
  ui->ToolButton13->setIcon(terminal);
  ui->term->setIcon(terminal);
  ui->ToolButton14->setIcon(command);
  Custom1->setIcon(command);
  ui->ToolButton5->setIcon(exit);
  // Settings and Exit stand in the menu bar itself, where an icon would hide the caption.

  // StatusBar1: panel 0 shows the progress of a batch, panel 1 is never written.
  StatusPanel0 = new QLabel(this);
  StatusPanel0->setObjectName("StatusPanel0");
  // Wide enough for a batch's progress: "Reading record 120 of 222, 12:45 left".
  StatusPanel0->setFixedWidth(260);
  StatusPanel0->setTextFormat(Qt::PlainText);  // its texts are never markup
  StatusPanel1 = new QLabel(this);
  StatusPanel1->setObjectName("StatusPanel1");
  StatusPanel1->setFixedWidth(50);
  // Sunken panels, so that they show as panels also while they are empty.
  for (QLabel* panel : {StatusPanel0, StatusPanel1}) {
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
  }
  ui->StatusBar1->addWidget(StatusPanel0);
  ui->StatusBar1->addWidget(StatusPanel1);

  TermBar = new TTermBar(ui->centralwidget, *this, kSettingsFile);
  ui->centralLayout->addWidget(TermBar);
  TermBar->setTerminalOn(false);

  frameTimer_ = new QTimer(this);
  frameTimer_->setSingleShot(true);
  frameTimer_->setTimerType(Qt::PreciseTimer);

  registry_.connectAll(*this);
  connect(frameTimer_, &QTimer::timeout, this, &TFTovral::showOutput);

  FormCreate();
}

TFTovral::~TFTovral() {
  FormClose();
  if (FTovral == this) FTovral = nullptr;
  delete ui;
}

void TFTovral::FormCreate() {
  LocalizeForm(this);
  // After the captions, so that the keys are free among the captions shown.
  addAccessKeys(ui->MainMenu1);
  for (QMenu* popup : {PopupMenu1, PopupMenu2, PopupMenu3}) addAccessKeys(popup);
  MemoBuffer = new QStringList;
  // A captions file that cannot be read leaves the design's captions; the
  // memo says why, since the table dialogs need it for their rows.
  if (const std::string problem = localisationProblem(); !problem.empty()) addMemoLine(problem);
}

// Workers are stopped before the window goes, so that no hand-over call can
// reach a destroyed window.
void TFTovral::FormClose() {
  finishLogDownload();
  stopTerminal();
  delete MemoBuffer;
  MemoBuffer = nullptr;
}

void TFTovral::closeEvent(QCloseEvent* event) {
  if (!exitConfirmed()) {
    event->ignore();
    return;
  }
  finishLogDownload();
  stopTerminal();
  event->accept();
}

bool TFTovral::exitConfirmed() {
  std::string running;
  if (CommThread)
    running = "A log download is running.";
  else if (TermThread)
    running = "The terminal is on.";
  if (running.empty()) return true;
  MessageRequest box;
  box.icon = PromptIcon::Question;
  box.title = applicationTitle();
  box.text = "Exit?";
  box.detail = running;
  box.buttons = {PromptButton::Yes, PromptButton::No};
  box.defaultButton = PromptButton::No;
  return prompts().message(box) == PromptButton::Yes;
}

int TFTovral::senderTag() const {
  const QObject* origin = sender();
  return origin ? origin->property("Tag").toInt() : 0;
}

void TFTovral::addMemoLine(const std::string& bytes) {
  // A line that ends in CR LF (a reply as received) leaves an empty line after it.
  pendingLines_ << displayText(bytes);
  memoTimes_.addLine(bytes);
  outputChanged();
}

void TFTovral::addMemoLines(const std::vector<std::string>& lines) {
  const auto now = MemoTimeline::Clock::now();
  for (const std::string& line : lines) {
    pendingLines_ << displayText(line);
    memoTimes_.addLine(line, now);
  }
  outputChanged();
}

void TFTovral::setGaugeMaximum(int maximum) {
  holdGaugePaint();
  // A range of 0 to 0 would put the bar into its busy animation and leave it
  // there ("Record 0 of 0"): keep a plain empty bar instead.
  ui->Gauge1->setMaximum(std::max(maximum, 1));
  outputChanged();
}

void TFTovral::setGaugePosition(int position) {
  holdGaugePaint();
  // A position past the maximum shows a full gauge.
  ui->Gauge1->setValue(std::clamp(position, ui->Gauge1->minimum(), ui->Gauge1->maximum()));
  outputChanged();
}

// The bar would repaint itself at once on each step.
void TFTovral::holdGaugePaint() {
  if (ui->Gauge1->updatesEnabled()) ui->Gauge1->setUpdatesEnabled(false);
}

void TFTovral::outputChanged() {
  if (!sinceFrame_.isValid() || sinceFrame_.elapsed() >= kFrameIntervalMs)
    showOutput();
  else if (!frameTimer_->isActive())
    frameTimer_->start(kFrameIntervalMs - static_cast<int>(sinceFrame_.elapsed()));
}

void TFTovral::addPendingLines() {
  if (pendingLines_.isEmpty()) return;
  // One edit for all, with the text that appending them one by one gives:
  // on an empty memo, an empty line leaves it empty.
  if (ui->Memo1->document()->isEmpty())
    while (!pendingLines_.isEmpty() && pendingLines_.first().isEmpty()) pendingLines_.removeFirst();
  if (!pendingLines_.isEmpty()) ui->Memo1->appendPlainText(pendingLines_.join(QChar('\n')));
  pendingLines_.clear();
}

void TFTovral::showOutput() {
  frameTimer_->stop();
  sinceFrame_.restart();
  addPendingLines();
  if (!ui->Gauge1->updatesEnabled()) ui->Gauge1->setUpdatesEnabled(true);
  // A batch on this thread keeps the event loop from painting until it
  // returns: paint now.
  ui->Memo1->viewport()->repaint();
  ui->Gauge1->repaint();
}

void TFTovral::ShowReceived(const TypedPiece& piece) {
  addPendingLines();  // lines that came before the piece go first
  typeIntoMemo(*ui->Memo1, *MemoBuffer, piece);
  memoTimes_.type(piece);
}

void TFTovral::clearMemo() {
  pendingLines_.clear();
  ui->Memo1->clear();
  memoTimes_.clear();
}

void TFTovral::setStatusText(const std::string& text) {
  StatusPanel0->setText(uiText(text));
}

void TFTovral::showProgress(const std::string& text) {
  setStatusText(text);
  outputChanged();
}

void TFTovral::SetActionsEnabled(bool enabled) {
  // An action that gives the actions back has ended: all it said is shown.
  if (enabled) showOutput();
  registry_.setDeviceGroupEnabled(*this, enabled);
}

void TFTovral::setTerminalButtonEnabled(bool enabled) {
  ui->ToolButton13->setEnabled(enabled);
}

ActionContext TFTovral::actionContext() {
  ActionContext context(lineOwner_, *this);
  applyWriteChoices(context);
  // Read afresh for each action, as every setting of the file is.
  sessionLog_.configure(readSessionLogSettings(IniFile(context.port.settingsFile)));
  context.sessionLog = &sessionLog_;
  return context;
}

void TFTovral::pause(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TFTovral::Route1Click() {
  startLogDownload(actionContext(), senderTag() & 0xFFFF);
}

void TFTovral::CfgCMNDClick() {
  lastResult_ = runConfigAction(this, actionContext(), senderTag());
  showOutput();
}

void TFTovral::Edit1Click() {
  try {
    // The window lives for the whole transfer and goes with it.
    TFEdit editor(this);
    lastResult_ = runRecordEditor(actionContext(), editor);
  } catch (const std::exception& error) {
    showStandardError(error.what());
  }
  showOutput();
}

void TFTovral::termClick() {
  // The menu item has toggled its check mark already; the button follows it.
  ui->ToolButton13->setChecked(ui->term->isChecked());
  ToolButton13Click();
}

void TFTovral::ToolButton13Click() {
  if (ui->ToolButton13->isChecked()) {
    if (!startTerminal(actionContext(), *this, TermBar->viewOptions())) {
      ui->ToolButton13->setChecked(false);
      ui->term->setChecked(false);
      return;
    }
    ui->term->setChecked(true);
    TermBar->setTerminalOn(true);
    ui->ToolButton14->setEnabled(true);
    ui->Settings1->setEnabled(false);
  } else {
    ui->term->setChecked(false);
    stopTerminal();
    TermBar->setTerminalOn(false);
    ui->ToolButton14->setEnabled(false);
    ui->Settings1->setEnabled(true);
  }
}

void TFTovral::Custom1Click() {
  const auto text = prompts().inputText("Comand", "", "");
  if (text && !text->empty()) sendTerminalCommand(*text);
}

void TFTovral::Settings1Click() {
  runSettingsDialog(this);
}

void TFTovral::ToolButton5Click() {
  close();
}

void TFTovral::ToolButton7Click() {
  if (CommThread) {
    stopLogDownload();
    return;
  }
  // A terminal whose line has gone is only waiting for it: Stop ends that
  // wait as F8 does. A terminal on a live line is left alone.
  if (TermThread && TermThread->lineClosed()) {
    ui->ToolButton13->setChecked(false);
    ToolButton13Click();
  }
}

void TFTovral::SaveMemoAs1Click() {
  FileRequest request;
  request.save = true;
  request.filter = "Text files|*.txt";
  request.defaultSuffix = "txt";
  request.directory = ".";
  request.confirmOverwrite = true;
  const std::optional<std::string> fileName = prompts().fileName(request);
  if (!fileName) return;
  // Whole or not at all, as every file the program writes.
  StoreFailure failure;
  if (!storeFile(*fileName, memoTimes_.savedText(), &failure)) showStandardError(failure.message());
}

void TFTovral::Datadownload1Click() {
  ui->ToolButton3->showMenu();
}

void TFTovral::ToolButton16Click() {
  ui->ToolButton16->showMenu();
}

void TFTovral::HelpContents1Click() {
  prompts().message(helpMessage());
}

void TFTovral::About1Click() {
  prompts().message(aboutMessage());
}

namespace {

// What each menu item does, by component name; an item without a line here
// (one added later) is listed by its caption alone.
const char* whatItDoes(const QString& name) {
  static const QHash<QString, const char*> descriptions = {
      {"Logdownload1",
       "reads the device's event log and saves it to a text file you choose, "
       "then erases it on the device (Stop ends the download)"},
      {"GpsConfig1",
       "reads the general settings (APN, server, telephone numbers, ...) into a dialog "
       "where you change them, load or save them as a .gcf file, and write them back"},
      {"GpsConfig2",
       "reads the command table (who may give which command) into a grid where you "
       "change it, load or save it as a .cfc file, and write it back"},
      {"CfgrEV1",
       "reads the event table (who is told of which event) into a grid where you "
       "change it, load or save it as a .cfe file, and write it back"},
      {"Edit2",
       "reads the message records into the record editor where you change, insert and "
       "delete them, load or save them as an .eep file, and write them back"},
      {"term",
       "switches the terminal on or off: what the device sends shows in the memo, and "
       "the Command button sends it a line"},
      {"Settings1",
       "the serial port and its line settings, the server parameters and how tables are "
       "written, kept in Tovral.ini"},
      {"HelpContents1", "this text"},
      {"About1", "the program's version and licence"},
      {"Exit1", "ends the program; while the terminal is on or a log download runs it asks first"},
  };
  return descriptions.value(name, nullptr);
}

void describeItems(const QMenu* menu, const QString& indent, QStringList& lines);

void describeItem(const QAction* item, const QString& indent, QStringList& lines) {
  if (item->isSeparator() || item->text().isEmpty()) return;
  QString line = indent + withoutAccessKey(item->text()).trimmed();
  if (!item->shortcut().isEmpty())
    line += " (" + item->shortcut().toString(QKeySequence::NativeText) + ")";
  if (const char* what = whatItDoes(item->objectName())) line += QStringLiteral(": ") + what;
  lines << line;
  if (item->menu()) describeItems(item->menu(), indent + "    ", lines);
}

void describeItems(const QMenu* menu, const QString& indent, QStringList& lines) {
  for (const QAction* item : menu->actions()) describeItem(item, indent, lines);
}

}  // namespace

MessageRequest TFTovral::helpMessage() const {
  QStringList lines;
  for (const QAction* item : ui->MainMenu1->actions()) describeItem(item, QString(), lines);
  // The prompt seam takes UTF-8; a path's bytes as the file system names them.
  const std::string workDir = QDir::toNativeSeparators(QDir::currentPath()).toStdString();
  const std::string installed =
      QFile::decodeName(QByteArray::fromStdString(sharedDataFolder() + "/" + kLocalisationFile))
          .toStdString();
  MessageRequest box;
  box.icon = PromptIcon::Information;
  box.title = "Help";
  box.text = applicationTitle() +
             " reads and writes the device on the serial port chosen in Settings. The menus:";
  box.detail = lines.join('\n').toStdString() +
               "\n\nWhere the files go:\n"
               "Tovral.ini (the settings and the sizes of the windows) and Vyxstr.ini (the "
               "captions) are in the working directory, " +
               workDir +
               ".\nWithout a Vyxstr.ini there, the captions come from the copy installed with "
               "the program, " +
               installed +
               ".\nGeneral settings (.gcf), command tables (.cfc), event tables (.cfe), "
               "message records (.eep) and downloaded logs go where you save them in the file "
               "dialog.";
  return box;
}

MessageRequest TFTovral::aboutMessage() {
  MessageRequest box;
  box.icon = PromptIcon::Information;
  box.title = "About";
  box.text = std::string("Tovral ") + TOVRAL_VERSION;
  box.detail =
      "A service tool for a GSM alarm and tracking device on a serial line.\n"
      "Free software under the MIT licence: use, copy, change and pass it on, keeping its "
      "copyright and licence notice; it comes without any warranty.";
  return box;
}

}  // namespace tovral
