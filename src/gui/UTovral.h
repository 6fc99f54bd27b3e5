// The main window: the log memo, gauge and status bar that every device action
// writes to, and the menus and tool buttons that start the actions.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <string>
#include <vector>

#include "core/action/ActionContext.h"
#include "core/action/ActionHost.h"
#include "core/action/ActionResult.h"
#include "core/action/LineOwner.h"
#include "core/action/MemoTimeline.h"
#include "core/action/Prompts.h"
#include "core/action/SessionLog.h"
#include "core/terminal/TermDisplay.h"
#include "gui/ActionRegistry.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;

namespace Ui {
class FTovral;
}

namespace tovral {

class TTermBar;

class TFTovral : public QMainWindow, public ActionHost, public TermView {
  Q_OBJECT
 public:
  explicit TFTovral(QWidget* parent = nullptr);
  ~TFTovral() override;

  Ui::FTovral* ui;
  QMenu* PopupMenu1 = nullptr;  // of ToolButton14: Custom1
  QMenu* PopupMenu2 = nullptr;  // of ToolButton3: Log1
  QMenu* PopupMenu3 = nullptr;  // of ToolButton16: CfgCMND, CfgEV, Edit1
  QAction* Custom1 = nullptr;
  QAction* Log1 = nullptr;
  QAction* CfgCMND = nullptr;
  QAction* CfgEV = nullptr;
  QAction* Edit1 = nullptr;
  QLabel* StatusPanel0 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  // The send line and the view switches under Memo1, while the terminal is on.
  TTermBar* TermBar = nullptr;
  // Scratch space with which the terminal shortens the memo.
  QStringList* MemoBuffer = nullptr;

  // What device actions show goes to Memo1 and Gauge1 at most once a frame
  // of a 60 Hz display: memo lines that come meanwhile wait and are added in
  // one edit, and the gauge holds its paint. A batch on this thread (the
  // configuration exchanges) sees it painted as it goes, without paying for
  // a paint per exchange.
  static constexpr int kFrameIntervalMs = 16;

  // ActionHost
  void addMemoLine(const std::string& bytes) override;
  void addMemoLines(const std::vector<std::string>& lines) override;
  void setGaugeMaximum(int maximum) override;
  void setGaugePosition(int position) override;
  void clearMemo() override;
  void setStatusText(const std::string& text) override;
  void showProgress(const std::string& text) override;
  void SetActionsEnabled(bool enabled) override;
  void setTerminalButtonEnabled(bool enabled) override;
  void pause(int milliseconds) override;

  // What every device action started here is given: this window's line
  // owner, the window itself as host, the installed prompts, and the port of
  // Tovral.ini in the working directory.
  ActionContext actionContext();
  LineOwner& lineOwner() { return lineOwner_; }
  // Where the menu items and tool buttons come from; a test may add to it
  // before calling SetActionsEnabled.
  ActionRegistry& registry() { return registry_; }
  // How the last modal action ended (the configuration actions, the records).
  const ActionResult& lastResult() const { return lastResult_; }
  // Memo1's lines with the time each began, for "Save memo as...".
  const MemoTimeline& memoTimes() const { return memoTimes_; }
  // Where every action's traffic is kept when Tovral.ini says so.
  SessionLog& sessionLog() { return sessionLog_; }

  // TermView
  void ShowReceived(const TypedPiece& piece) override;

  // What Help and About show: the actions of the menus as they are captioned
  // and where the files go; the program, its version and its licence.
  MessageRequest helpMessage() const;
  static MessageRequest aboutMessage();

 public slots:
  void Route1Click();
  void CfgCMNDClick();
  void Edit1Click();
  void termClick();
  void ToolButton13Click();
  void Custom1Click();
  void Settings1Click();
  void ToolButton5Click();
  void ToolButton7Click();
  void Datadownload1Click();
  void ToolButton16Click();
  // The File menu's "Save memo as...": the memo with the time of each line,
  // as a text file chosen in a save dialog.
  void SaveMemoAs1Click();
  void HelpContents1Click();
  void About1Click();
  // Adds the memo lines that wait and paints the memo and gauge, now.
  void showOutput();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormClose();
  // While the terminal is on or a download runs, asks whether to end it
  // with the program; true when nothing runs or the user says Yes.
  bool exitConfirmed();
  int senderTag() const;
  // Shown now when a frame has passed since the last time, else by frameTimer_.
  void outputChanged();
  void addPendingLines();
  void holdGaugePaint();

  LineOwner lineOwner_;
  ActionRegistry registry_ = ActionRegistry::standard();
  ActionResult lastResult_;
  MemoTimeline memoTimes_;
  SessionLog sessionLog_;
  QStringList pendingLines_;
  QElapsedTimer sinceFrame_;
  QTimer* frameTimer_ = nullptr;  // shows what waits, at the next frame
};

// The one main window, while it exists.
extern TFTovral* FTovral;

}  // namespace tovral
