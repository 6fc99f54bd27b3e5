// How the main window looks: pictures that say what each action does and
// grey out visibly when disabled, the gauge as a borderless navy bar, and
// status panels that show while they are empty.
#include <gtest/gtest.h>

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QToolButton>
#include <memory>

#include "gui/ActionIcons.h"
#include "gui/UTovral.h"
#include "support/DeviceFixture.h"
#include "support/ScriptedPrompts.h"
#include "ui_UTovral.h"

namespace tovral {
namespace {

using test::ScriptedPrompts;
using test::TempWorkDir;

// The share of a picture's visible pixels that carry colour.
double colouredShare(const QImage& image) {
  // A pixel counts as visible from alpha 128 up, which leaves out soft edges, and as coloured
  // above a saturation of 80 on Qt's scale of 0 to 255. With 200 visible pixels of which 30 are
  // coloured the result is 0.15. A picture without visible pixels gives 0.0 instead of a division
  // by zero.
  int visible = 0, coloured = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() < 128) continue;
      ++visible;
      if (c.hsvSaturation() > 80) ++coloured;
    }
  return visible ? static_cast<double>(coloured) / visible : 0.0;
}

// Each test builds its window as a local, so the window comes after these two members and is
// destroyed before them.
class LooksTest : public ::testing::Test {
 protected:
  TempWorkDir dir;
  ScriptedPrompts prompts;
};

TEST_F(LooksTest, EachActionHasAPictureOfItsOwnFromTheTheme) {
  // The theme is chosen before the window is built. The assertion ends the test at once when that
  // fails, because the names compared below are names in that theme.
  ASSERT_TRUE(useActionIconTheme()) << "the icon theme " << kIconTheme << " is not installed";
  TFTovral window;
  // One row ties a picture to everything that shows it. The button is null where no tool button
  // has the picture, and the list is empty where no menu item shares it.
  struct Case {
    QToolButton* button;
    QList<QAction*> items;  // menu items with the same picture
    const char* picture;
  };
  Ui::FTovral& ui = *window.ui;
  const Case cases[] = {
      {ui.ToolButton2, {}, "preferences-system"},
      {ui.ToolButton3, {ui.Logdownload1, window.Log1}, "document-save"},
      {ui.ToolButton7, {}, "process-stop"},
      {ui.ToolButton11, {ui.GpsConfig1}, "document-properties"},
      {ui.ToolButton16,
       {ui.GpsConfig2, ui.CfgrEV1, window.CfgCMND, window.CfgEV},
       "x-office-spreadsheet"},
      {nullptr, {ui.Edit2, window.Edit1}, "accessories-text-editor"},
      {ui.ToolButton13, {ui.term}, "utilities-terminal"},
      {ui.ToolButton14, {window.Custom1}, "go-next"},
      {ui.ToolButton5, {}, "system-log-out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    if (c.button) {
      // QIcon::name() returns the theme name an icon was made from, so this compares names and not
      // pixels.
      EXPECT_EQ(c.button->icon().name(), c.picture);
    }
    for (QAction* item : c.items) EXPECT_EQ(item->icon().name(), c.picture);
  }
}

TEST_F(LooksTest, ADisabledPictureIsGreyWhereTheEnabledOneHasColour) {
  ASSERT_TRUE(useActionIconTheme());
  TFTovral window;
  for (QToolButton* button :
       {window.ui->ToolButton2, window.ui->ToolButton3, window.ui->ToolButton7,
        window.ui->ToolButton13, window.ui->ToolButton14, window.ui->ToolButton5}) {
    SCOPED_TRACE(button->objectName().toStdString());
    // Both pictures are taken at the size the button draws them. The limits lie well apart, above
    // 10% coloured when enabled and below 2% when disabled, so a few tinted pixels do not decide
    // the result.
    const QIcon icon = button->icon();
    const QSize size = button->iconSize();
    EXPECT_GT(colouredShare(icon.pixmap(size, QIcon::Normal).toImage()), 0.1);
    EXPECT_LT(colouredShare(icon.pixmap(size, QIcon::Disabled).toImage()), 0.02);
  }
}

TEST_F(LooksTest, WithoutTheThemeEveryButtonStillHasAPicture) {
  // These settings belong to the whole process, not to a window. They are saved here and put back
  // at the end, or later tests in the same run would look for their icons in the empty directory.
  const QStringList paths = QIcon::themeSearchPaths();
  const QString theme = QIcon::themeName();
  const QString fallback = QIcon::fallbackThemeName();
  // Nothing is installed where the program looks.
  QIcon::setThemeSearchPaths({dir.path().c_str()});
  QIcon::setThemeName("");
  QIcon::setFallbackThemeName("");
  // The failure has to be reported here, otherwise the pictures checked below could still come
  // from the theme and would show nothing about the fallback.
  EXPECT_FALSE(useActionIconTheme({}));
  {
    // The inner scope destroys the window before the icon settings are restored.
    TFTovral window;
    for (QToolButton* button : window.findChildren<QToolButton*>()) {
      SCOPED_TRACE(button->objectName().toStdString());
      EXPECT_FALSE(button->icon().isNull());
    }
  }
  QIcon::setThemeSearchPaths(paths);
  QIcon::setThemeName(theme);
  QIcon::setFallbackThemeName(fallback);
}

TEST_F(LooksTest, TheGaugeIsABorderlessSolidNavyBar) {
  TFTovral window;
  QProgressBar* gauge = window.ui->Gauge1;
  // 18 of 36 fills exactly half, so at a width of 160 the edge falls at 80. The samples are then
  // 0, 20, 40 and 78 for navy and 83, 120 and 159 for empty, with a small gap around the edge for
  // rounding.
  gauge->resize(160, 20);
  gauge->setMaximum(36);
  gauge->setValue(18);
  const QImage half = gauge->grab().toImage();
  // The size is taken from the grabbed image, since a scaled display can give it more pixels than
  // the widget's 160 by 20.
  const int w = half.width(), h = half.height();
  ASSERT_GT(w, 40);
  const QColor navy(0, 0, 128);
  // Solid: the left half is navy up to the edges, without shading.
  for (int x : {0, w / 8, w / 4, w / 2 - 2})
    for (int y : {0, h / 2, h - 1}) EXPECT_EQ(half.pixelColor(x, y), navy) << x << "," << y;
  // The right half is empty alike up to the edges: no border line.
  const QColor empty = half.pixelColor(3 * w / 4, h / 2);
  // Without this check a bar that is navy all over would pass the loop below.
  EXPECT_NE(empty, navy);
  for (int x : {w / 2 + 3, 3 * w / 4, w - 1})
    for (int y : {0, h / 2, h - 1}) EXPECT_EQ(half.pixelColor(x, y), empty) << x << "," << y;
}

TEST_F(LooksTest, StatusPanelsAreSunkenPanels) {
  TFTovral window;
  for (QLabel* panel : {window.StatusPanel0, window.StatusPanel1}) {
    SCOPED_TRACE(panel->objectName().toStdString());
    EXPECT_EQ(panel->frameShape(), QFrame::Panel);
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
    // A sunken panel with a frame of width 0 would draw no edge, and an empty panel would then be
    // invisible.
    EXPECT_GT(panel->frameWidth(), 0);
  }
  EXPECT_EQ(window.StatusPanel0->width(), 260);
  EXPECT_EQ(window.StatusPanel1->width(), 50);
}

}  // namespace
}  // namespace tovral
