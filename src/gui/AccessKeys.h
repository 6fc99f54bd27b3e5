// Access keys (Alt+letter) for menus. Captions come from Vyxstr.ini at
// start-up, and a translator cannot know which letters the other captions of
// a menu take, so the keys are chosen after localisation, per menu: a
// caption that holds one ("&Datei") keeps it, every other caption gets the
// first letter no other caption of its menu uses, the initials of its words
// first.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

class QMenu;
class QMenuBar;

namespace tovral {

// The access key of a caption in lower case ("&&" is a literal "&"); a null
// QChar when it has none.
QChar accessKey(const QString& caption);
// The caption as it reads, without its access key marks.
QString withoutAccessKey(const QString& caption);
// The captions of one menu, each with an access key where a letter is free.
// Empty captions (separators) stay empty.
QStringList withAccessKeys(const QStringList& captions);

// Gives every item of the menu bar, and of every menu under it, an access key.
void addAccessKeys(QMenuBar* bar);
void addAccessKeys(QMenu* menu);

}  // namespace tovral
