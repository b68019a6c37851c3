// The splash window: the product's name and version over the logo, shown while the main window
// opens. It closes itself; the program does not wait for it.
#pragma once

#include <QDialog>

namespace varnolt {

class Skin;

class SplashWindow : public QDialog {
    Q_OBJECT
  public:
    // The skin's logo over its product name and version, as the main window's caption.
    explicit SplashWindow(const Skin& skin, QWidget* parent = nullptr);
    // Shows a splash over parent that closes and frees itself after ms milliseconds.
    static SplashWindow* showFor(int ms, const Skin& skin, QWidget* parent);
};

}  // namespace varnolt
