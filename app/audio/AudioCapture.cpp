#include "audio/AudioCapture.h"

#include <QLoggingCategory>

#include <algorithm>

#include "audio/WaveInputDevice.h"

namespace varnolt {

Q_LOGGING_CATEGORY(lcCapture, "varnolt.audio.capture")

static const QString kAlreadyActive = QStringLiteral("Wave Input device is already active");

// ---- AudioCaptureBase -------------------------------------------------------------------------------

AudioCaptureBase::AudioCaptureBase() {
    waveFormat.setSampleRate(44100);
    waveFormat.setChannelCount(1);
    waveFormat.setSampleFormat(QAudioFormat::Int16);
    blockAlign = waveFormat.bytesPerFrame();
    avgBytesPerSec = blockAlign * waveFormat.sampleRate();
    bufferSize = requestedBufferSize - requestedBufferSize % blockAlign;
    // Allocated once and reused by every recording.
    for (QByteArray& buffer : m_buffers) buffer = QByteArray(bufferSize, '\0');
}

AudioCaptureBase::~AudioCaptureBase() = default;

void AudioCaptureBase::stopAtOnce() {
    active = false;
    m_captureRequested = false;
    stopping = true;
}

void AudioCaptureBase::stopGracefully() {
    m_captureRequested = false;
}

// ---- AudioCapture -------------------------------------------------------------------------------

AudioCapture::AudioCapture(std::unique_ptr<WaveInputDevice> givenDevice) : m_device(std::move(givenDevice)) {
    if (!m_device) m_device = std::make_unique<SystemWaveInputDevice>();
    connect(m_device.get(), &WaveInputDevice::bufferDone, this, &AudioCapture::bufferDone);
    connect(m_device.get(), &WaveInputDevice::failed, this, &AudioCapture::deviceFailed);
}

AudioCapture::~AudioCapture() {
    m_started = false;  // the owner is going away: no OnStop after this
    closeDevice();
}

bool AudioCapture::start() {
    if (!openDevice()) return false;
    return startCapture();
}

bool AudioCapture::openDevice() {
    // A capture that is still returning its buffers counts as active too: starting over it would
    // mix two recordings in one buffer cycle.
    if (active || buffersQueued > 0) {
        errorMessage = kAlreadyActive;
        return false;
    }
    bufferIndex = 0;
    if (!deviceOpen) {
        QString error;
        if (!m_device->open(waveFormat, &error)) {
            errorMessage = error;
            return false;
        }
    }
    deviceOpen = true;
    stoppedAtOnce = false;
    buffersAccepted = buffersQueued = buffersDelivered = 0;
    m_captureRequested = true;
    stopping = false;
    active = true;
    return true;
}

bool AudioCapture::startCapture() {
    buffersAccepted = buffersQueued = buffersDelivered = 0;
    m_captureRequested = true;
    stopping = false;
    active = true;
    stopPosition = 0;
    for (int i = 0; i < numBuffers; ++i) {
        if (!queueBuffer(bufferIndex)) {
            closeCapture();
            return false;
        }
    }
    QString error;
    if (!m_device->start(&error)) {
        closeCapture();
        errorMessage = QStringLiteral("Error starting wave record: ") + error;
        return false;
    }
    active = true;
    m_started = true;
    if (onStart) onStart(this);
    return true;
}

bool AudioCapture::queueBuffer(int slot) {
    QString error;
    if (!m_device->addBuffer(slot, m_buffers[size_t(slot)].data(), bufferSize, &error)) {
        errorMessage = error;
        stopGracefully();
        return false;
    }
    bufferIndex = (slot + 1) % numBuffers;
    ++buffersQueued;
    return true;
}

void AudioCapture::bufferDone(int slot, int bytesRecorded) {
    if (!deviceOpen || buffersQueued <= 0) return;
    --buffersQueued;
    // After a stop only what was recorded before it is delivered: the byte count is what is left
    // of the recording up to the stop position after the buffers already delivered.
    qint64 count = bufferSize;
    if (stopping)
        count = std::min<qint64>(2 * qint64(stopPosition) - qint64(buffersDelivered) * bufferSize,
                                 bufferSize);
    count = std::min<qint64>(count, bytesRecorded);
    if (count > 0) {
        ++buffersDelivered;
        active = buffersQueued > 0 && !stopping;
        bufferFilled(slot, int(count));
    }
    // No buffer left with the device: the capture is over (stopped, or every buffer kept).
    if (buffersQueued == 0 && deviceOpen && !m_inDelivery) finishCapture();
}

void AudioCapture::bufferFilled(int slot, int count) {
    m_inDelivery = true;
    bool requeue = true;
    if (onBufferFilled)
        requeue = onBufferFilled(reinterpret_cast<const qint16*>(m_buffers[size_t(slot)].constData()),
                                 count);
    m_inDelivery = false;
    if (!requeue) return;
    ++buffersAccepted;
    if (m_captureRequested && deviceOpen) {
        if (queueBuffer(slot)) active = true;
    }
}

void AudioCapture::deviceFailed(const QString& text) {
    if (!deviceOpen) return;
    qCWarning(lcCapture) << text;
    errorMessage = text;
    stopAtOnce();
}

void AudioCapture::finishCapture() {
    m_captureRequested = false;
    active = false;
    closeCapture();
}

qint32 AudioCapture::samplesRecorded() const {
    if (!active || !deviceOpen) return 0;
    return qint32(std::min<qint64>(m_device->position(), INT32_MAX));
}

void AudioCapture::stopAtOnce() {
    if (!deviceOpen) return;
    stoppedAtOnce = true;
    m_captureRequested = false;
    // A second stop (for example from OnStop's clean-up) keeps the first stop's position.
    if (!stopping) {
        stopPosition = qint32(std::min<qint64>(m_device->position(), INT32_MAX));
        stopping = true;
    }
    QString error;
    if (!m_device->reset(&error)) emit deviceResetFailed(error);
    active = false;
    // Normally the returned buffers end the capture; without any (all kept by the client) it
    // ends here, after the caller has finished.
    if (buffersQueued == 0 && !m_inDelivery)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (deviceOpen && buffersQueued == 0) finishCapture();
            },
            Qt::QueuedConnection);
}

void AudioCapture::stopGracefully() {
    stopAtOnce();
}

void AudioCapture::closeCapture() {
    stopAtOnce();
    if (!keepDeviceOpen)
        closeDevice();
    else
        reportStop();
}

void AudioCapture::closeDevice() {
    if (active) closeCapture();
    active = false;
    if (deviceOpen) m_device->close();
    deviceOpen = false;
    buffersQueued = 0;
    reportStop();
}

void AudioCapture::reportStop() {
    if (!m_started) return;
    m_started = false;
    // OnStop follows every delivery of the capture, and never runs inside the caller's own stop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (onStop) onStop(this);
        },
        Qt::QueuedConnection);
}

// ---- mixer ----------------------------------------------------------------------------------

void presetMixerLevels() {
    qCInfo(lcCapture)
        << "Level calibration: input and output volumes are left as the user set them";
}

}  // namespace varnolt
