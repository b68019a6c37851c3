// SoundCheckWizard: the sound check screen ("fmeSoundWizard"). Three pages: the introduction with
// the choice of microphone, the room's silence (measured as soon as Next is pressed), the voice
// (measured when Record is pressed), and the result. Level values from the capture move the level
// bar and go to the SoundCheck logic; a passed check stores the speaking level in the
// configuration and writes it.
#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include "audio/LevelMeter.h"
#include "screens/soundcheck/SoundCheck.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace varnolt {

class AppConfig;
class AudioCapture;
class InputDeviceBox;
class LanguageTexts;

class SoundCheckWizard : public QWidget {
    Q_OBJECT
  public:
    SoundCheckWizard(AppConfig& config, const LanguageTexts& texts, QWidget* parent = nullptr);
    ~SoundCheckWizard() override;

    // Back to the first page (the destination's entry point).
    void restart();
    // Stops a measurement in progress (the screen is leaving).
    void stop();

    const SoundCheck& check() const { return m_check; }
    // The text on the page now (tests and screen readers read the same label).
    QString instructionText() const;

    // Opens the microphone set-up instructions (the instructions button).
    std::function<void()> openInstructions;
    // Sends the result line to the progress server, when sending is on.
    std::function<void(const QString& text)> reportResult;

  signals:
    // Done on the last page.
    void finished();

  private:
    QString text(const char* key, const char* defaultText) const;
    bool startCapture(QString& error);
    void stopCapture();
    bool levelsArrived(const qint16* samples, int byteCount);
    void saveSpeakPoint(int speakPoint);
    void showState();

    AppConfig& m_config;
    const LanguageTexts& m_texts;
    SoundCheck m_check;
    LevelMeter m_meter;
    std::unique_ptr<AudioCapture> m_capture;
    QTimer m_timer;

    QLabel* m_caption;
    QLabel* m_instruction;
    QLabel* m_result;
    QLabel* m_deviceLabel;
    InputDeviceBox* m_device;
    QProgressBar* m_level;
    QPushButton* m_record;
    QPushButton* m_instructions;
    QPushButton* m_again;
    QPushButton* m_next;
};

}  // namespace varnolt
