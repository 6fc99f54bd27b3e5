/*
 * Extends QIcon's search paths from XDG_DATA_DIRS, switches the theme when its index.theme is
 * found there, and picks pictures by trying names in order. The paths and the theme are
 * application-wide QIcon state, which actionIcon later reads.
 */
#include "gui/ActionIcons.h"

#include <QApplication>
#include <QFileInfo>

namespace tovral {

QStringList iconFolders() {
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
  QStringList folders;
  for (const QString& dir : dataDirs.split(':', Qt::SkipEmptyParts)) folders << dir + "/icons";
  return folders;
}

bool useActionIconTheme(const QStringList& folders) {
  QStringList paths = QIcon::themeSearchPaths();
  // New folders go to the end, behind the paths Qt already had.
  for (const QString& folder : folders)
    if (!paths.contains(folder)) paths << folder;
  QIcon::setThemeSearchPaths(paths);
  const QString theme = QString::fromLatin1(kIconTheme);
  bool installed = false;
  for (const QString& folder : paths)
    installed = installed || QFileInfo::exists(folder + "/" + theme + "/index.theme");
  if (!installed) return false;
  // Read before setThemeName, after which themeName() would no longer give the desktop's own
  // theme.
  const QString desktop = QIcon::themeName();
  if (desktop == theme) return true;
  QIcon::setThemeName(theme);
  if (!desktop.isEmpty()) QIcon::setFallbackThemeName(desktop);
  return true;
}

QIcon actionIcon(const QStringList& names, QStyle::StandardPixmap last) {
  for (const QString& name : names)
    if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  return QApplication::style()->standardIcon(last);
}

}  // namespace tovral
