/*
 * Fills a combo box with an entry for the system default, whose id is empty, then one entry per
 * current audio input. refresh rebuilds the list and selects an id, and chosenId reads the
 * selected id.
 */
#include "screens/soundcheck/InputDeviceBox.h"

#include <QAudioDevice>
#include <QMediaDevices>


namespace varnolt {

InputDeviceBox::InputDeviceBox(const QString& defaultText, QWidget* parent)
    : QComboBox(parent), m_defaultText(defaultText) {
    setObjectName(QStringLiteral("cboxInputDevice"));
    setAccessibleName(tr("Microphone"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void InputDeviceBox::refresh(const QByteArray& selectedId) {
    clear();
    addItem(m_defaultText, QByteArray());
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        addItem(device.description(), device.id());
    const int at = findData(selectedId);
    // An id that is no longer listed falls back to the default entry at index 0.
    setCurrentIndex(at < 0 ? 0 : at);
}

QByteArray InputDeviceBox::chosenId() const {
    return currentData().toByteArray();
}

}  // namespace varnolt
