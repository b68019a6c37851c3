// ProductsDialog: the skin's picture of the products (laid out for a 900 x 700 picture) and a
// close button.
#pragma once

#include <QDialog>

namespace varnolt {

class Skin;

class ProductsDialog : public QDialog {
    Q_OBJECT
  public:
    explicit ProductsDialog(const Skin& skin, QWidget* parent = nullptr);
};

}  // namespace varnolt
