/*
 * Takes a form's name unchanged as its section; widgets keep their captions.
 */
#include "l10n/Utils.h"

#include <QWidget>

namespace tovral {

std::string localizationSection(const std::string& formName) { return formName; }
void LocalizeForm(QWidget*) {}

}  // namespace tovral
