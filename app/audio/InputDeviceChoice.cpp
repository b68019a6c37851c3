/*
 * Keeps the chosen input id as a UTF-8 string in the configuration, checks it against the sound
 * system's current inputs and builds a capture component on it.
 */
#include "audio/InputDeviceChoice.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include "audio/AudioCapture.h"
#include "audio/WaveInputDevice.h"
#include "config/AppConfig.h"

namespace varnolt {

QByteArray chosenInputDevice(const AppConfig& config) {
    // An absent key yields an empty id, which means the default input.
    return config.configString(QLatin1String(kInputDeviceKey), QString()).toUtf8();
}

void chooseInputDevice(AppConfig& config, const QByteArray& deviceId) {
    config.setConfigValue(QLatin1String(kInputDeviceKey), QString::fromUtf8(deviceId));
}

bool inputDevicePresent(const QByteArray& deviceId) {
    if (deviceId.isEmpty()) return false;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        if (device.id() == deviceId) return true;
    return false;
}

std::unique_ptr<AudioCapture> captureFromInput(const QByteArray& deviceId) {
    auto device = std::make_unique<SystemWaveInputDevice>();
    device->setDeviceId(deviceId);
    return std::make_unique<AudioCapture>(std::move(device));
}

}  // namespace varnolt
