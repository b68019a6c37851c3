// MessageBoxPresenter: shows the program's errors and warnings as modal message boxes in the
// skin's fonts, with the skin's OK picture. The program installs it at start-up; without a
// running QApplication it falls back to standard error, as the configuration's default does.
#pragma once

#include <QString>

#include "config/AppUtilities.h"

namespace varnolt {

void showMessageBox(MessageKind kind, const QString& caption, const QString& text);

}  // namespace varnolt
