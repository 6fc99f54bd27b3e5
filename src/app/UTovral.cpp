/*
 * Builds the window's widgets from the generated form and deletes that form afterwards.
 */
#include "app/UTovral.h"
#include "ui_UTovral.h"
namespace tovral {
TFTovral::TFTovral(QWidget* parent) : QMainWindow(parent), ui(new Ui::FTovral) { ui->setupUi(this); }
TFTovral::~TFTovral() { delete ui; }
}
