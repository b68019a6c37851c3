/*
 * Builds the sound check page and joins it to the SoundCheck logic in both directions. The buttons
 * and the 250 ms timer call into m_check, and m_check calls back through its hooks to start and
 * stop the capture, save the speaking level, report, leave and redraw. Captured samples pass
 * through the LevelMeter into level values, which move the bar and feed the check. showState
 * redraws every visible part from the check's step and outcome, so the page's look follows the
 * logic in one place. The timer and the busy cursor start only once a capture has started, and
 * they stop with it.
 */
#include "screens/soundcheck/SoundCheckWizard.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "audio/AudioCapture.h"
#include "audio/InputDeviceChoice.h"
#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "screens/soundcheck/InputDeviceBox.h"

namespace varnolt {

namespace {

// The bar's scale in level units: a quiet room measures about 40-70, a voice 100-125.
constexpr int kLevelBarMaximum = 150;

}  // namespace

SoundCheckWizard::SoundCheckWizard(AppConfig& config, const LanguageTexts& texts, QWidget* parent)
    : QWidget(parent), m_config(config), m_texts(texts) {
    setObjectName(QStringLiteral("fmeSoundWizard"));
    setAccessibleName(text("SOUND_WIZ", "Sound check"));

    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("lblCaption"));
    QFont captionFont = m_caption->font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 1.4);
    captionFont.setBold(true);
    m_caption->setFont(captionFont);

    m_instruction = new QLabel(this);
    m_instruction->setObjectName(QStringLiteral("lblInstruction"));
    m_instruction->setWordWrap(true);
    // Plain text keeps a translated instruction containing "<" or "&" from being read as rich
    // text.
    m_instruction->setTextFormat(Qt::PlainText);
    m_instruction->setMinimumHeight(90);
    m_instruction->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("lblResult"));
    QFont resultFont = m_result->font();
    resultFont.setBold(true);
    resultFont.setPointSizeF(resultFont.pointSizeF() * 1.2);
    m_result->setFont(resultFont);

    m_deviceLabel = new QLabel(text("SW_MICROPHONE", "&Microphone:"), this);
    m_device = new InputDeviceBox(text("SW_DEFAULT_INPUT", "The system's default input"), this);
    // The buddy lets the label's "&M" shortcut move the focus to the device box.
    m_deviceLabel->setBuddy(m_device);
    // The box opens on the input the configuration holds.
    m_device->refresh(chosenInputDevice(m_config));
    // activated fires only on the user's own choice, so the refresh calls above do not write the
    // configuration.
    connect(m_device, &QComboBox::activated, this, [this] {
        chooseInputDevice(m_config, m_device->chosenId());
        // The choice is written at once, so it stays even if the learner leaves without running
        // the check.
        m_config.writeConfiguration();
    });

    m_level = new QProgressBar(this);
    m_level->setObjectName(QStringLiteral("pbar"));
    m_level->setRange(0, kLevelBarMaximum);
    // "%v" in the format shows the bar's current value.
    m_level->setFormat(text("SW_LEVEL", "Level %v"));
    m_level->setAccessibleName(text("SW_INPUT_LEVEL", "Input level"));

    m_record = new QPushButton(text("BTN_RECORD", "&Record"), this);
    m_record->setObjectName(QStringLiteral("imgRecord"));
    m_instructions = new QPushButton(text("AUDIO_SETUP", "Microphone &instructions"), this);
    m_instructions->setObjectName(QStringLiteral("btnIns"));
    m_again = new QPushButton(text("SW_AGAIN", "&Start again"), this);
    m_again->setObjectName(QStringLiteral("btnAgain"));
    m_next = new QPushButton(this);
    m_next->setObjectName(QStringLiteral("imgNext"));
    // Enter presses Next, so a keyboard user can step through the pages.
    m_next->setDefault(true);

    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(m_deviceLabel);
    deviceRow->addWidget(m_device, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_record);
    buttons->addWidget(m_instructions);
    buttons->addWidget(m_again);
    buttons->addStretch(1);
    buttons->addWidget(m_next);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(14);
    layout->addWidget(m_caption);
    layout->addWidget(m_instruction);
    layout->addLayout(deviceRow);
    layout->addWidget(m_level);
    layout->addWidget(m_result);
    layout->addLayout(buttons);
    layout->addStretch(1);

    // The buttons only call the logic; whatever changes comes back through the changed hook into
    // showState.
    connect(m_next, &QPushButton::clicked, this, [this] { m_check.next(); });
    connect(m_record, &QPushButton::clicked, this, [this] { m_check.recordVoice(); });
    connect(m_again, &QPushButton::clicked, this, [this] { restart(); });
    connect(m_instructions, &QPushButton::clicked, this, [this] {
        if (openInstructions) openInstructions();
    });

    // The timer's interval is the check's tick, so the tick limits become times: five ticks of
    // room are about 1.25 s and nine of voice about 2.25 s, counted from the first sound.
    m_timer.setInterval(SoundCheck::kTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_check.tick(); });

    m_check.startCapture = [this](QString& error) { return startCapture(error); };
    m_check.stopCapture = [this] { stopCapture(); };
    m_check.saveSpeakPoint = [this](int speakPoint) { saveSpeakPoint(speakPoint); };
    m_check.report = [this](const QString& line) {
        // The line goes out only when a sender is set and the configuration allows recording data.
        if (reportResult && m_config.recordData) reportResult(line);
    };
    m_check.leave = [this] { emit finished(); };
    m_check.changed = [this] { showState(); };
    // The first drawing happens here, since the check has not changed yet.
    showState();
}

SoundCheckWizard::~SoundCheckWizard() {
    // The hook is cleared first, so that the restart inside stop() cannot redraw a widget that is
    // being destroyed.
    m_check.changed = nullptr;
    stop();
}

QString SoundCheckWizard::text(const char* key, const char* defaultText) const {
    return m_texts.text(QLatin1String(key), QString::fromUtf8(defaultText));
}

void SoundCheckWizard::restart() {
    // The device list is read again before the check restarts, so inputs plugged in since the last
    // visit appear.
    m_device->refresh(chosenInputDevice(m_config));
    m_check.restart();
}

void SoundCheckWizard::stop() {
    // Only a running measurement is abandoned; a finished result stays as it is.
    if (m_check.measuring()) m_check.restart();
    stopCapture();
}

QString SoundCheckWizard::instructionText() const {
    return m_instruction->text();
}

bool SoundCheckWizard::startCapture(QString& error) {
    // A calibration changes none of the learner's volumes; this only notes that one starts.
    presetMixerLevels();
    // Any earlier capture is stopped first, so two captures never feed the meter at once.
    stopCapture();
    m_capture = captureFromInput(m_device->chosenId());
    // The callback is set before start(), so the first buffers already reach the meter.
    m_capture->onBufferFilled = [this](const qint16* samples, int& byteCount) {
        return levelsArrived(samples, byteCount);
    };
    // A fresh meter keeps values from an earlier capture out of the new measurement.
    m_meter.reset();
    m_level->setValue(0);
    if (!m_capture->start()) {
        // The message is copied before reset(), which destroys the object that holds it.
        error = m_capture->errorMessage;
        m_capture.reset();
        return false;
    }
    // A failed start returns before this point, so it leaves neither a busy cursor nor a running
    // timer.
    setCursor(Qt::BusyCursor);
    m_timer.start();
    return true;
}

void SoundCheckWizard::stopCapture() {
    m_timer.stop();
    unsetCursor();
    if (!m_capture) return;
    // With the callback cleared, buffers that still come in after the stop no longer reach the
    // meter or the check.
    m_capture->onBufferFilled = nullptr;
    m_capture->stopAtOnce();
    // The device hands its buffers back after the stop; the old component goes once they are in.
    m_capture.release()->deleteLater();
}

bool SoundCheckWizard::levelsArrived(const qint16* samples, int byteCount) {
    // Each sample is two bytes, so 1764 bytes are 882 samples. The check gets one value for each
    // reading the meter returns.
    for (const LevelReading& frame : m_meter.add(samples, byteCount / 2)) {
        m_check.addLevel(frame.level);
        // Only the bar is clamped: a reading of 180 fills the bar at 150, while the check still
        // receives 180.
        m_level->setValue(std::clamp(frame.level, 0, kLevelBarMaximum));
    }
    return true;
}

void SoundCheckWizard::saveSpeakPoint(int speakPoint) {
    m_config.speakPoint = speakPoint;
    // The new level is written to the configuration at once.
    m_config.writeConfiguration();
}

void SoundCheckWizard::showState() {
    using Step = SoundCheck::Step;
    using Outcome = SoundCheck::Outcome;
    const Step step = m_check.step();
    const bool measuring = m_check.measuring();
    // The microphone can be chosen only on the introduction and the result page, not during a
    // measurement step.
    m_deviceLabel->setVisible(step == Step::Introduction || step == Step::Finished);
    m_device->setVisible(m_deviceLabel->isVisible());
    m_level->setVisible(step == Step::Silence || step == Step::Speech);
    m_record->setVisible(step == Step::Speech);
    // The enabled states come from the logic, so the rules for the buttons live only in
    // SoundCheck.
    m_record->setEnabled(m_check.recordEnabled());
    m_next->setEnabled(m_check.nextEnabled());
    m_next->setText(step == Step::Finished ? text("BTN_DONE", "&Done") : text("BTN_NEXT", "&Next"));
    // Any outcome other than Passed on the last page counts as failed, and only a failure shows
    // the instructions and the Start again buttons.
    const bool failed = step == Step::Finished && m_check.outcome() != Outcome::Passed;
    m_instructions->setVisible(failed);
    m_again->setVisible(failed);
    m_result->setVisible(step == Step::Finished);
    // Changing the device during a measurement would have no effect, since the capture opened on
    // the device chosen when it started.
    m_device->setEnabled(!measuring);
    // Outside a measurement the bar goes back to zero instead of keeping its last reading.
    if (!measuring) m_level->setValue(0);

    switch (step) {
        case Step::Introduction:
            m_caption->setText(text("SW_STEP1_OF_3", "Sound check: step 1 of 3"));
            m_instruction->setText(
                text("SW_STEP1",
                     "First the check listens to your room. Plug in your microphone or headset and "
                     "choose it below. Then keep quiet and press Next: the check listens for about "
                     "a second."));
            break;
        case Step::Silence:
            // The room's measurement keeps the caption of step 1 and only changes the instruction.
            m_caption->setText(text("SW_STEP1_OF_3", "Sound check: step 1 of 3"));
            m_instruction->setText(
                text("SW_LISTENING", "Listening to your room. Please keep quiet..."));
            break;
        case Step::Speech:
            m_caption->setText(text("SW_STEP2_OF_3", "Sound check: step 2 of 3"));
            m_instruction->setText(
                measuring ? text("SW_SPEAK_NOW", "Speak now: \"This is my normal speaking voice.\"")
                          : text("SW_STEP3",
                                 "Now press Record and say in your normal voice: \"This is my "
                                 "normal speaking voice.\" The check listens for about two "
                                 "seconds."));
            break;
        case Step::Finished:
            m_caption->setText(text("SW_STEP3_OF_3", "Sound check: step 3 of 3"));
            switch (m_check.outcome()) {
                case Outcome::Passed:
                    m_instruction->setText(
                        text("SW_COMPLETED_SUCCESS",
                             "Your microphone is ready, and your speaking level has been saved. "
                             "Press Done to go to the home screen."));
                    break;
                case Outcome::TooQuiet:
                    m_instruction->setText(
                        text("SW_STEP4_FAIL",
                             "Your voice was only a little louder than the room. Move the "
                             "microphone closer to your mouth, raise its input level in the "
                             "system's sound settings, or find a quieter place. Then start the "
                             "check again."));
                    break;
                case Outcome::QuieterThanRoom:
                    m_instruction->setText(
                        text("SW_STEP4_PASS",
                             "Your voice was not louder than the room. Check that the right "
                             "microphone is chosen and that it is not muted. Then start the "
                             "check again."));
                    break;
                case Outcome::NoSound:
                    m_instruction->setText(
                        text("SW_NO_SOUND",
                             "No sound arrived from the microphone. Check that it is plugged in, "
                             "chosen below and not muted. Then start the check again."));
                    break;
                case Outcome::CaptureFailed:
                    m_instruction->setText(
                        text("SW_NO_INPUT",
                             "The microphone could not be opened (%1). Check that it is plugged "
                             "in and chosen below. Then start the check again.")
                            .arg(m_check.captureError()));
                    break;
                case Outcome::None:
                    // Outcome::None leaves the instruction as it was.
                    break;
            }
            break;
    }
    // Pass or fail shows as a mark and a word, not only as a colour.
    if (step == Step::Finished) {
        const bool passed = m_check.outcome() == Outcome::Passed;
        QString line = passed ? QStringLiteral("\u2714 ") + text("SW_PASSED", "Passed")
                              : QStringLiteral("\u2718 ") + text("SW_FAILED", "Not passed");
        // The levels are left out when a step measured nothing. A pass with room 40 and voice 56
        // reads "✔ Passed (room 40, voice 56)".
        if (m_check.outcome() != Outcome::NoSound && m_check.outcome() != Outcome::CaptureFailed)
            line += QStringLiteral(" (") +
                    text("SW_LEVELS", "room %1, voice %2")
                        .arg(m_check.silenceLevel())
                        .arg(m_check.speechLevel()) +
                    QLatin1Char(')');
        m_result->setText(line);
        // The colour is added on top of the mark and the word.
        m_result->setStyleSheet(passed ? QStringLiteral("color: #1b7a2f;")
                                       : QStringLiteral("color: #b3261e;"));
    }
    // The instruction label carries the caption as its accessible name, so a screen reader
    // announces the step together with its text.
    m_instruction->setAccessibleName(m_caption->text());
}

}  // namespace varnolt
