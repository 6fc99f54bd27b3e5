#include "gui/LocalizeForm.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>

#include "core/files/IniFile.h"
#include "core/files/InstalledFiles.h"
#include "gui/DisplayText.h"

namespace tovral {

namespace {

bool sameAsciiName(const std::string& a, const std::string& b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool isOwnedWindow(const QObject* object) {
  const auto* widget = qobject_cast<const QWidget*>(object);
  return widget && widget->isWindow() &&
         (qobject_cast<const QDialog*>(widget) || qobject_cast<const QMainWindow*>(widget));
}

// The form's components: every object below it, but not the inside of a
// window it owns, whose components belong to that window.
void collectComponents(const QObject* parent, QList<QObject*>& components) {
  for (QObject* child : parent->children()) {
    components.append(child);
    if (!isOwnedWindow(child)) collectComponents(child, components);
  }
}

// The first component of each name, by its case-folded name: a section of
// many keys costs one look-up each, not a walk over every component.
QHash<QString, QObject*> componentsByName(const QList<QObject*>& components) {
  QHash<QString, QObject*> byName;
  for (QObject* component : components) {
    const QString name = component->objectName().toCaseFolded();
    if (!byName.contains(name)) byName.insert(name, component);
  }
  return byName;
}

QTabWidget* tabWidgetOfPage(const QList<QObject*>& components, QWidget* page) {
  for (QObject* component : components)
    if (auto* tabs = qobject_cast<QTabWidget*>(component); tabs && tabs->indexOf(page) >= 0)
      return tabs;
  return nullptr;
}

// The caption classes in the order in which they are tried; a component gets
// the text of the first class it belongs to. A check box is none of them, and
// every other kind of component keeps its text.
void applyCaption(const QList<QObject*>& components, QObject* component, const QString& text) {
  if (auto* menu = qobject_cast<QMenu*>(component)) {
    menu->setTitle(text);
  } else if (auto* item = qobject_cast<QAction*>(component)) {
    // A separator given a text becomes an ordinary item.
    item->setSeparator(false);
    item->setText(text);
  } else if (auto* label = qobject_cast<QLabel*>(component)) {
    label->setText(text);
  } else if (auto* toolButton = qobject_cast<QToolButton*>(component)) {
    toolButton->setText(text);
  } else if (auto* button = qobject_cast<QPushButton*>(component)) {
    button->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(component)) {
    group->setTitle(text);
  } else if (auto* widget = qobject_cast<QWidget*>(component)) {
    if (QTabWidget* tabs = tabWidgetOfPage(components, widget)) {
      tabs->setTabText(tabs->indexOf(widget), text);
    } else if (isOwnedWindow(widget)) {
      widget->setWindowTitle(text);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
      check->setText(text);
    }
  }
}

}  // namespace

std::string localizationSection(const std::string& formName) {
  const std::size_t start = formName.find_first_not_of('_');
  if (start == std::string::npos) return std::string();
  const std::size_t end = formName.find('_', start);
  return formName.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void LocalizeForm(QWidget* form) {
  if (!form) return;
  const std::string section = localizationSection(textBytes(form->objectName()));
  // One read of the file, so that caption and components come from one state of it.
  const auto entries = IniFile(localisationFilePath()).readSectionValues(section);
  if (entries.empty()) return;

  for (const auto& [key, value] : entries) {
    if (sameAsciiName(key, section)) {
      form->setWindowTitle(fieldText(value));
      break;
    }
  }
  QList<QObject*> components;
  collectComponents(form, components);
  const QHash<QString, QObject*> byName = componentsByName(components);
  for (const auto& [key, value] : entries) {
    if (QObject* component = byName.value(fieldText(key).toCaseFolded()))
      applyCaption(components, component, fieldText(value));
  }
}

std::string localisationProblem() {
  const IniFile file(localisationFilePath());
  const std::string problem = file.readProblem();
  if (problem.empty()) return {};
  return "Unable to read " + file.path() + ": " + problem + "; the windows show their own captions";
}

}  // namespace tovral
