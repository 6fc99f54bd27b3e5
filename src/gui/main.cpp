// Tovral: a service tool for a GSM alarm and tracking device on a serial line.
#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QStyle>

#include "core/action/Prompts.h"
#include "gui/ActionIcons.h"
#include "gui/QtPrompts.h"
#include "gui/UTovral.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tovral::setApplicationTitle(tovral::applicationTitle(argc > 0 ? argv[0] : "Tovral"));
  tovral::QtPrompts prompts;
  tovral::setPrompts(&prompts);
  tovral::useActionIconTheme();
  // Installed with the program into the hicolor theme, which every theme falls back to.
  if (QIcon::hasThemeIcon("tovral")) QApplication::setWindowIcon(QIcon::fromTheme("tovral"));

  int result = 0;
  {
    // The window goes first: closing it may still serve a worker's last calls.
    tovral::TFTovral window;
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           app.primaryScreen()->availableGeometry()));
    window.show();
    result = app.exec();
  }
  tovral::setPrompts(nullptr);
  return result;
}
