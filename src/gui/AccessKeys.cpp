#include "gui/AccessKeys.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

namespace tovral {

namespace {

bool canBeKey(QChar c) {
  return c.isLetterOrNumber();
}

// Where a key may go in caption, best first: the initials of its words, the
// capitals among them first ("Config for &EVENT", not "Config &for EVENT"),
// then any other letter or digit; never a character of an "&" mark.
QList<qsizetype> keyPlaces(const QString& caption) {
  QList<qsizetype> capitals, initials, others;
  bool wordStart = true;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    const QChar c = caption[i];
    if (c == '&') {
      ++i;  // "&&": the second one is the literal, not a letter
      wordStart = false;
      continue;
    }
    if (canBeKey(c)) (!wordStart ? others : c.isUpper() ? capitals : initials).append(i);
    wordStart = c.isSpace();
  }
  return capitals + initials + others;
}

void addKeysToItems(const QList<QAction*>& items) {
  QStringList captions;
  for (QAction* item : items) captions << (item->isSeparator() ? QString() : item->text());
  const QStringList keyed = withAccessKeys(captions);
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (keyed[i] != captions[i]) items[i]->setText(keyed[i]);
    if (QMenu* menu = items[i]->menu()) addAccessKeys(menu);
  }
}

}  // namespace

QChar accessKey(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return canBeKey(caption[i + 1]) ? caption[i + 1].toLower() : QChar();
  }
  return {};
}

QString withoutAccessKey(const QString& caption) {
  QString plain;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    plain += caption[i];
  }
  return plain;
}

QStringList withAccessKeys(const QStringList& captions) {
  QSet<QChar> taken;
  for (const QString& caption : captions)
    if (const QChar key = accessKey(caption); !key.isNull()) taken.insert(key);
  QStringList keyed;
  for (const QString& caption : captions) {
    QString result = caption;
    if (!caption.isEmpty() && accessKey(caption).isNull()) {
      for (qsizetype place : keyPlaces(caption)) {
        const QChar key = caption[place].toLower();
        if (taken.contains(key)) continue;
        taken.insert(key);
        result.insert(place, QChar('&'));
        break;
      }
    }
    keyed << result;
  }
  return keyed;
}

void addAccessKeys(QMenuBar* bar) {
  addKeysToItems(bar->actions());
}

void addAccessKeys(QMenu* menu) {
  addKeysToItems(menu->actions());
}

}  // namespace tovral
