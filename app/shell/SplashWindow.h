// The splash window: the product's name and version over the logo, shown while the main window
// opens. It closes itself; the program does not wait for it.
#pragma once

#include <QDialog>

namespace varnolt {

class SplashWindow : public QDialog {
    Q_OBJECT
  public:
    // caption: the product name and version, as the main window's.
    explicit SplashWindow(const QString& caption, QWidget* parent = nullptr);
    // Shows a splash over parent that closes and frees itself after ms milliseconds.
    static SplashWindow* showFor(int ms, const QString& caption, QWidget* parent);
};

}  // namespace varnolt
