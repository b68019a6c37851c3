/*
 * Builds the sound page: a microphone chooser, a level bar from 0 to kBarMaximum, a test button
 * and a status line. The test button opens an AudioCapture on the chosen input, and its buffer
 * callback feeds a LevelMeter that moves the bar and tracks the highest value. A single-shot
 * precise timer ends the run after kMeterMs, while a repeating timer redraws the status text every
 * kBlinkMs. During a run the button and chooser are disabled and refresh leaves the chooser alone.
 * stopMeter undoes all of this and is reached on timeout, from the dialog and from the destructor.
 */
#include "screens/settings/SoundLevelTab.h"

#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "audio/AudioCapture.h"
#include "audio/InputDeviceChoice.h"
#include "config/AppConfig.h"
#include "config/LanguageTexts.h"
#include "screens/soundcheck/InputDeviceBox.h"

namespace varnolt {

SoundLevelTab::SoundLevelTab(const AppConfig& config, const LanguageTexts& texts, QWidget* parent)
    : QWidget(parent), m_config(config), m_texts(texts) {
    setObjectName(QStringLiteral("fmeAppSettingsSound"));
    auto text = [&texts](const char* key, const char* defaultText) {
        return texts.text(QLatin1String(key), QString::fromUtf8(defaultText));
    };
    auto* intro = new QLabel(text("APP_TEXT",
                                  "Choose your microphone, press the test button and speak: the "
                                  "bar shows the input level for ten seconds."),
                             this);
    intro->setWordWrap(true);
    m_device = new InputDeviceBox(text("SW_DEFAULT_INPUT", "The system's default input"), this);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("pbar"));
    // The bar's range is fixed at 0 to kBarMaximum, and readings are clamped into it in the buffer
    // callback.
    m_bar->setRange(0, kBarMaximum);
    m_bar->setFormat(QStringLiteral("%v"));
    m_bar->setAccessibleName(text("APP_SOUND_LEVEL", "Sound level"));
    m_record = new QPushButton(text("APP_TEST_MICROPHONE", "&Test the microphone"), this);
    m_record->setObjectName(QStringLiteral("imgRecord"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(text("SW_MICROPHONE", "&Microphone:"), m_device);
    form->addRow(text("APP_SOUND_LEVEL", "Sound level"), m_bar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_record, 0, Qt::AlignLeft);
    layout->addWidget(m_status);
    layout->addStretch(1);

    m_stopTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the meter runs its full ten seconds.
    m_stopTimer.setTimerType(Qt::PreciseTimer);
    m_stopTimer.setInterval(kMeterMs);
    connect(&m_stopTimer, &QTimer::timeout, this, [this] { stopMeter(); });
    m_blinkTimer.setInterval(kBlinkMs);
    // Each tick flips m_blink, so the status line alternates between two marks in front of the
    // listening text, changing every kBlinkMs.
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] {
        m_blink = !m_blink;
        m_status->setText((m_blink ? QStringLiteral("\u25CF ") : QStringLiteral("\u25CB ")) +
                          m_texts.text(QStringLiteral("APP_LISTENING"),
                                       QStringLiteral("Listening...")));
    });
    connect(m_record, &QPushButton::clicked, this, [this] { startMeter(); });
    refresh();
}

SoundLevelTab::~SoundLevelTab() {
    // The capture's callback captures this, so it is detached and the capture stopped before the
    // page's members go away.
    stopMeter();
}

void SoundLevelTab::refresh() {
    // While metering, the chooser is disabled and its list is not rebuilt. Clearing it would
    // change chosenId in the middle of a run.
    if (!isMetering()) m_device->refresh(chosenInputDevice(m_config));
}

bool SoundLevelTab::startMeter() {
    // A second click during a run returns true without restarting the capture or the timers.
    if (isMetering()) return true;
    // The meter and the highest value are reset, so highestLevel describes only this run.
    m_meter.reset();
    m_highest = 0;
    m_capture = captureFromInput(m_device->chosenId());
    m_capture->onBufferFilled = [this](const qint16* samples, int& byteCount) {
        // The page's scale: half the recorder's level unit (10 x log10 of the same power).
        for (const LevelReading& frame : m_meter.add(samples, byteCount / 2)) {
            const int value = std::clamp(frame.level / 2, 0, kBarMaximum);
            m_highest = std::max(m_highest, value);
            m_bar->setValue(value);
        }
        return true;
    };
    // On failure the capture is dropped, so isMetering stays false, the controls stay enabled and
    // the timers never start.
    if (!m_capture->start()) {
        m_status->setText(m_texts.text(QStringLiteral("APP_NO_INPUT"),
                                       QStringLiteral("The microphone could not be opened: %1"))
                              .arg(m_capture->errorMessage));
        m_capture.reset();
        return false;
    }
    m_record->setEnabled(false);
    m_device->setEnabled(false);
    m_stopTimer.start();
    m_blinkTimer.start();
    return true;
}

void SoundLevelTab::stopMeter() {
    m_stopTimer.stop();
    m_blinkTimer.stop();
    if (m_capture) {
        // The callback is cleared first, so the capture keeps no pointer to this page after it is
        // handed on. release() nulls m_capture, so isMetering turns false at once, while
        // deleteLater defers the deletion to the event loop.
        m_capture->onBufferFilled = nullptr;
        m_capture->stopAtOnce();
        m_capture.release()->deleteLater();
    }
    // The bar goes back to 0 whenever the meter stops, whether by timeout or from outside.
    m_bar->setValue(0);
    m_record->setEnabled(true);
    m_device->setEnabled(true);
    m_status->clear();
}

void SoundLevelTab::apply(AppConfig& config) const {
    // Only the device choice reaches the configuration. Readings and the highest level are not
    // stored.
    chooseInputDevice(config, m_device->chosenId());
}

}  // namespace varnolt
