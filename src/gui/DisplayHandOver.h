// What a worker thread shows in the main window, handed to the user-interface
// thread. Display updates (memo lines, gauge, status, terminal pieces) are
// queued without waiting and applied in the order they came, at most about 60
// times a second, the memo lines of one flush in one edit: a worker never waits
// for a window that is busy. Only a question waits, for its answer.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/action/ActionHost.h"
#include "core/serial/Event.h"
#include "core/terminal/TermDisplay.h"

namespace tovral {

class DisplayHandOver : public QObject {
  Q_OBJECT
 public:
  // About one flush per frame of a 60 Hz display.
  static constexpr int kFlushIntervalMs = 16;
  // How long a timed flush may take before it lets the window handle its
  // other events, and goes on right after them.
  static constexpr int kFlushBudgetMs = 8;

  // Lives in the user-interface thread, as do host and view; view may be null
  // when no terminal pieces come.
  explicit DisplayHandOver(ActionHost& host, TermView* view = nullptr);
  ~DisplayHandOver() override;

  // Any thread: queued, never waiting for the window.
  void addMemoLine(std::string bytes);
  void setGaugeMaximum(int maximum);
  void setGaugePosition(int position);
  void setStatusText(std::string text);
  // receivedBytes: how many bytes of the line the piece stands for.
  void showReceived(TypedPiece piece, int receivedBytes);

  // Worker thread: runs question on the user-interface thread after
  // everything queued before it has been applied, and after what the window
  // had queued for itself meanwhile (a close, say), then returns. Once
  // detached, the question is not run.
  void ask(std::function<void()> question);

  // Bytes of terminal pieces queued and not yet applied.
  std::size_t pendingPieceBytes() const;
  // Set each time a flush has applied what was queued (auto reset), so that a
  // worker far ahead of the window can wait for it.
  Event& caughtUp() { return caughtUp_; }

  // User-interface thread.
  // Applies everything queued, now.
  void flush();
  // The window may be gone: from now on nothing queued is applied and no
  // question is asked.
  void detach();
  bool detached() const { return detached_; }
  // True while a question runs (and may have a modal box open).
  bool asking() const { return asking_ > 0; }

 signals:
  // After a terminal piece has been applied.
  void pieceShown(int receivedBytes);

 private:
  struct Question;
  struct Update {
    enum class Kind { MemoLine, GaugeMaximum, GaugePosition, Status, Piece, Question };
    explicit Update(Kind kind, std::string text = {}, int value = 0)
        : kind(kind), text(std::move(text)), value(value) {}
    Kind kind;
    std::string text;
    int value = 0;
    TypedPiece piece;
    std::shared_ptr<Question> question;
  };

  void post(Update update, bool urgent = false);
  // User-interface thread: starts the flush timer for the next frame.
  void scheduleFlush();
  // Applies what is queued; bounded, it stops once kFlushBudgetMs are spent
  // and goes on at the next turn of the event loop.
  void apply(bool bounded);
  void answer(const std::shared_ptr<Question>& question);

  ActionHost& host_;
  TermView* view_;

  mutable std::mutex mutex_;
  std::deque<Update> pending_;         // guarded by mutex_
  std::size_t pendingPieceBytes_ = 0;  // guarded by mutex_
  bool wakeRequested_ = false;         // guarded by mutex_
  bool urgent_ = false;                // guarded by mutex_
  Event caughtUp_{Event::Reset::Auto};

  // User-interface thread only.
  QTimer timer_;
  QElapsedTimer sinceFlush_;
  bool detached_ = false;
  int asking_ = 0;
  std::vector<std::shared_ptr<Question>> unanswered_;
};

}  // namespace tovral
