// InputDeviceBox: the choice of the sound input, listing the system's inputs with the system's
// default first (the choice itself is kept as InputDeviceChoice.h describes).
#pragma once

#include <QComboBox>

namespace varnolt {


class InputDeviceBox : public QComboBox {
    Q_OBJECT
  public:
    explicit InputDeviceBox(const QString& defaultText, QWidget* parent = nullptr);

    // Re-reads the system's inputs and selects the given id (the default entry when absent).
    void refresh(const QByteArray& selectedId);
    // The chosen id; empty for the system's default.
    QByteArray chosenId() const;

  private:
    QString m_defaultText;
};

}  // namespace varnolt
