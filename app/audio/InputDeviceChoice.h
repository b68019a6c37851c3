// The learner's choice of sound input, kept in the configuration under INPUT_DEVICE as the sound
// system's device id. Empty, or an id that is no longer present, means the system's default
// input. Everything that records (the voice recorder, the sound check, the level meter of the
// settings) takes its capture component from here, so that all of them hear the same microphone.
#pragma once

#include <QByteArray>

#include <memory>

namespace varnolt {

class AppConfig;
class AudioCapture;

inline constexpr const char* kInputDeviceKey = "INPUT_DEVICE";

QByteArray chosenInputDevice(const AppConfig& config);
// Stores the choice in the configuration values (the caller writes the file).
void chooseInputDevice(AppConfig& config, const QByteArray& deviceId);
// Whether the sound system offers an input with this id now (false for an empty id).
bool inputDevicePresent(const QByteArray& deviceId);
// A capture component on the given input (empty: the system's default).
std::unique_ptr<AudioCapture> captureFromInput(const QByteArray& deviceId);

}  // namespace varnolt
