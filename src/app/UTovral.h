/*
 * Declares the main window, which owns its generated form through a raw pointer.
 */
#pragma once
#include <QMainWindow>
namespace Ui { class FTovral; }
namespace tovral {
class TFTovral : public QMainWindow {
  Q_OBJECT
 public:
  explicit TFTovral(QWidget* parent = nullptr);
  ~TFTovral() override;
  Ui::FTovral* ui;
};
}
