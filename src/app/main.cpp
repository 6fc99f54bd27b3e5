/*
 * Starts Qt, shows the main window and returns the event loop's exit code.
 */
#include <QApplication>
#include "app/UTovral.h"
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tovral::TFTovral w;
  w.show();
  return app.exec();
}
