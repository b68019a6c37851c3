// SoundLevelTab: the settings dialog's sound page. The learner chooses the microphone and presses
// the test button to watch its input level for ten seconds; the meter then stops by itself.
// Nothing is stored from the measurement: the speaking level comes from the sound check.
#pragma once

#include <QTimer>
#include <QWidget>

#include <memory>

#include "audio/LevelMeter.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace varnolt {

class AppConfig;
class AudioCapture;
class InputDeviceBox;
class LanguageTexts;

class SoundLevelTab : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMeterMs = 10000;
    static constexpr int kBlinkMs = 250;
    static constexpr int kBarMaximum = 60;

    SoundLevelTab(const AppConfig& config, const LanguageTexts& texts, QWidget* parent = nullptr);
    ~SoundLevelTab() override;

    void refresh();
    // Starts the meter (the test button); false with the reason shown when the input cannot open.
    bool startMeter();
    void stopMeter();
    bool isMetering() const { return m_capture != nullptr; }
    // The chosen microphone goes into the configuration values.
    void apply(AppConfig& config) const;
    // The highest bar reached since the meter started.
    int highestLevel() const { return m_highest; }

  private:
    const AppConfig& m_config;
    const LanguageTexts& m_texts;
    std::unique_ptr<AudioCapture> m_capture;
    LevelMeter m_meter;
    QTimer m_stopTimer;
    QTimer m_blinkTimer;
    bool m_blink = false;
    int m_highest = 0;
    InputDeviceBox* m_device;
    QProgressBar* m_bar;
    QPushButton* m_record;
    QLabel* m_status;
};

}  // namespace varnolt
