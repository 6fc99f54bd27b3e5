#include "gui/DisplayHandOver.h"

#include <QMetaObject>
#include <algorithm>
#include <condition_variable>
#include <utility>

namespace tovral {

struct DisplayHandOver::Question {
  std::function<void()> call;
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;

  void finish() {
    std::lock_guard lock(mutex);
    done = true;
    answered.notify_all();
  }
};

DisplayHandOver::DisplayHandOver(ActionHost& host, TermView* view) : host_(host), view_(view) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { apply(true); });
}

DisplayHandOver::~DisplayHandOver() {
  // A worker still waiting for an answer goes on without one.
  for (const auto& question : unanswered_) question->finish();
  std::lock_guard lock(mutex_);
  for (const Update& update : pending_)
    if (update.question) update.question->finish();
}

void DisplayHandOver::addMemoLine(std::string bytes) {
  post(Update(Update::Kind::MemoLine, std::move(bytes)));
}

void DisplayHandOver::setGaugeMaximum(int maximum) {
  post(Update(Update::Kind::GaugeMaximum, {}, maximum));
}

void DisplayHandOver::setGaugePosition(int position) {
  post(Update(Update::Kind::GaugePosition, {}, position));
}

void DisplayHandOver::setStatusText(std::string text) {
  post(Update(Update::Kind::Status, std::move(text)));
}

void DisplayHandOver::showReceived(TypedPiece piece, int receivedBytes) {
  Update update(Update::Kind::Piece, {}, receivedBytes);
  update.piece = std::move(piece);
  post(std::move(update));
}

void DisplayHandOver::ask(std::function<void()> question) {
  auto waiting = std::make_shared<Question>();
  waiting->call = std::move(question);
  Update update(Update::Kind::Question);
  update.question = waiting;
  post(std::move(update), true);
  std::unique_lock lock(waiting->mutex);
  waiting->answered.wait(lock, [&] { return waiting->done; });
}

std::size_t DisplayHandOver::pendingPieceBytes() const {
  std::lock_guard lock(mutex_);
  return pendingPieceBytes_;
}

void DisplayHandOver::post(Update update, bool urgent) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (update.kind == Update::Kind::Piece) pendingPieceBytes_ += update.piece.text.size();
    pending_.push_back(std::move(update));
    urgent_ = urgent_ || urgent;
    // One wake-up per flush is enough; later updates ride along with it. A
    // question wakes again so that it does not wait for the next frame.
    wake = !wakeRequested_ || urgent;
    wakeRequested_ = true;
  }
  if (wake) QMetaObject::invokeMethod(this, &DisplayHandOver::scheduleFlush, Qt::QueuedConnection);
}

void DisplayHandOver::scheduleFlush() {
  bool urgent = false;
  {
    std::lock_guard lock(mutex_);
    urgent = urgent_;
  }
  int delay = 0;
  if (!urgent && sinceFlush_.isValid())
    delay = std::max<int>(0, kFlushIntervalMs - static_cast<int>(sinceFlush_.elapsed()));
  if (!timer_.isActive() || timer_.remainingTime() > delay) timer_.start(delay);
}

void DisplayHandOver::flush() {
  apply(false);
}

void DisplayHandOver::apply(bool bounded) {
  timer_.stop();
  sinceFlush_.restart();
  QElapsedTimer spent;
  spent.start();
  // Updates are taken from the front one at a time (a run of memo lines at
  // once), so that a flush that starts within another (a host call that runs
  // an event loop) goes on where the other stands, in order.
  for (;;) {
    std::vector<std::string> lines;
    std::optional<Update> next;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) {
        wakeRequested_ = false;
        urgent_ = false;
        break;
      }
      if (bounded && spent.elapsed() >= kFlushBudgetMs) {
        // The window has other events to handle; the rest follows right after.
        timer_.start(0);
        break;
      }
      while (!pending_.empty() && pending_.front().kind == Update::Kind::MemoLine) {
        lines.push_back(std::move(pending_.front().text));
        pending_.pop_front();
      }
      if (lines.empty()) {
        next.emplace(std::move(pending_.front()));
        pending_.pop_front();
        if (next->kind == Update::Kind::Piece) pendingPieceBytes_ -= next->piece.text.size();
      }
    }
    if (!lines.empty()) {
      if (!detached_) host_.addMemoLines(lines);
      continue;
    }
    if (next->kind == Update::Kind::Question) {
      // Asked from a fresh event, after what is already queued for the
      // window: a close that came with the last update is seen first.
      unanswered_.push_back(next->question);
      QMetaObject::invokeMethod(
          this, [this, question = next->question] { answer(question); }, Qt::QueuedConnection);
      continue;
    }
    if (detached_) continue;
    switch (next->kind) {
      case Update::Kind::GaugeMaximum:
        host_.setGaugeMaximum(next->value);
        break;
      case Update::Kind::GaugePosition:
        host_.setGaugePosition(next->value);
        break;
      case Update::Kind::Status:
        host_.setStatusText(next->text);
        break;
      case Update::Kind::Piece:
        if (view_) view_->ShowReceived(next->piece);
        emit pieceShown(next->value);
        break;
      case Update::Kind::MemoLine:
      case Update::Kind::Question:
        break;
    }
  }
  caughtUp_.set();
}

void DisplayHandOver::detach() {
  detached_ = true;
}

void DisplayHandOver::answer(const std::shared_ptr<Question>& question) {
  ++asking_;
  if (!detached_) question->call();
  --asking_;
  unanswered_.erase(std::remove(unanswered_.begin(), unanswered_.end(), question),
                    unanswered_.end());
  question->finish();
}

}  // namespace tovral
