// AboutDialog: the about box (the product's logo, its version and the learner group), and
// ProductsDialog's picture of the products, each with a close button.
#pragma once

#include <QDialog>

namespace varnolt {

class AppConfig;
class Skin;

class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    AboutDialog(const AppConfig& config, const Skin& skin, QWidget* parent = nullptr);
};

}  // namespace varnolt
