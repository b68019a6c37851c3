#include "audio/TAudioGrabberUnit.h"

#include <QLoggingCategory>

#include <algorithm>

#include "audio/TWaveInDevice.h"
#include "shell/DUtilitiesDatamodule.h"

Q_LOGGING_CATEGORY(lcCapture, "varnolt.audio.capture")

static const QString kAlreadyActive = QStringLiteral("Wave Input device is already active");

// ---- TAudioIO -------------------------------------------------------------------------------

TAudioIO::TAudioIO() {
    WaveFormat.setSampleRate(44100);
    WaveFormat.setChannelCount(1);
    WaveFormat.setSampleFormat(QAudioFormat::Int16);
    BlockAlign = WaveFormat.bytesPerFrame();
    AvgBytesPerSec = BlockAlign * WaveFormat.sampleRate();
    BufferSize = RequestedBufferSize - RequestedBufferSize % BlockAlign;
    // Allocated once and reused by every recording.
    for (QByteArray& buffer : buffers) buffer = QByteArray(BufferSize, '\0');
}

TAudioIO::~TAudioIO() = default;

void TAudioIO::StopAtOnce() {
    Active = false;
    captureRequested = false;
    Stopping = true;
}

void TAudioIO::StopGracefully() {
    captureRequested = false;
}

// ---- TAudioIn -------------------------------------------------------------------------------

TAudioIn::TAudioIn(std::unique_ptr<TWaveInDevice> givenDevice) : device(std::move(givenDevice)) {
    if (!device) device = std::make_unique<TQtWaveInDevice>();
    connect(device.get(), &TWaveInDevice::BufferDone, this, &TAudioIn::bufferDone);
    connect(device.get(), &TWaveInDevice::Failed, this, &TAudioIn::deviceFailed);
}

TAudioIn::~TAudioIn() {
    started = false;  // the owner is going away: no OnStop after this
    CloseDevice();
}

bool TAudioIn::Start() {
    if (!OpenDevice()) return false;
    return StartCapture();
}

bool TAudioIn::OpenDevice() {
    // A capture that is still returning its buffers counts as active too: starting over it would
    // mix two recordings in one buffer cycle.
    if (Active || BuffersQueued > 0) {
        ErrorMessage = kAlreadyActive;
        return false;
    }
    BufferIndex = 0;
    if (!DeviceOpen) {
        QString error;
        if (!device->Open(WaveFormat, &error)) {
            ErrorMessage = error;
            return false;
        }
    }
    DeviceOpen = true;
    StoppedAtOnce = false;
    BuffersAccepted = BuffersQueued = BuffersDelivered = 0;
    captureRequested = true;
    Stopping = false;
    Active = true;
    return true;
}

bool TAudioIn::StartCapture() {
    BuffersAccepted = BuffersQueued = BuffersDelivered = 0;
    captureRequested = true;
    Stopping = false;
    Active = true;
    StopPosition = 0;
    for (int i = 0; i < NumBuffers; ++i) {
        if (!queueBuffer(BufferIndex)) {
            CloseCapture();
            return false;
        }
    }
    QString error;
    if (!device->Start(&error)) {
        CloseCapture();
        ErrorMessage = QStringLiteral("Error starting wave record: ") + error;
        return false;
    }
    Active = true;
    started = true;
    if (OnStart) OnStart(this);
    return true;
}

bool TAudioIn::queueBuffer(int slot) {
    QString error;
    if (!device->AddBuffer(slot, buffers[size_t(slot)].data(), BufferSize, &error)) {
        ErrorMessage = error;
        StopGracefully();
        return false;
    }
    BufferIndex = (slot + 1) % NumBuffers;
    ++BuffersQueued;
    return true;
}

void TAudioIn::bufferDone(int slot, int bytesRecorded) {
    if (!DeviceOpen || BuffersQueued <= 0) return;
    --BuffersQueued;
    // After a stop only what was recorded before it is delivered: the byte count is what is left
    // of the recording up to the stop position after the buffers already delivered.
    qint64 count = BufferSize;
    if (Stopping)
        count = std::min<qint64>(2 * qint64(StopPosition) - qint64(BuffersDelivered) * BufferSize,
                                 BufferSize);
    count = std::min<qint64>(count, bytesRecorded);
    if (count > 0) {
        ++BuffersDelivered;
        Active = BuffersQueued > 0 && !Stopping;
        BufferFilled(slot, int(count));
    }
    // No buffer left with the device: the capture is over (stopped, or every buffer kept).
    if (BuffersQueued == 0 && DeviceOpen && !inDelivery) finishCapture();
}

void TAudioIn::BufferFilled(int slot, int count) {
    inDelivery = true;
    bool requeue = true;
    if (OnBufferFilled)
        requeue = OnBufferFilled(reinterpret_cast<const qint16*>(buffers[size_t(slot)].constData()),
                                 count);
    inDelivery = false;
    if (!requeue) return;
    ++BuffersAccepted;
    if (captureRequested && DeviceOpen) {
        if (queueBuffer(slot)) Active = true;
    }
}

void TAudioIn::deviceFailed(const QString& text) {
    if (!DeviceOpen) return;
    qCWarning(lcCapture) << text;
    ErrorMessage = text;
    StopAtOnce();
}

void TAudioIn::finishCapture() {
    captureRequested = false;
    Active = false;
    CloseCapture();
}

qint32 TAudioIn::SamplesRecorded() const {
    if (!Active || !DeviceOpen) return 0;
    return qint32(std::min<qint64>(device->Position(), INT32_MAX));
}

void TAudioIn::StopAtOnce() {
    if (!DeviceOpen) return;
    StoppedAtOnce = true;
    captureRequested = false;
    // A second stop (for example from OnStop's clean-up) keeps the first stop's position.
    if (!Stopping) {
        StopPosition = qint32(std::min<qint64>(device->Position(), INT32_MAX));
        Stopping = true;
    }
    QString error;
    if (!device->Reset(&error) && dtmUtilities) dtmUtilities->ShowWarning(error);
    Active = false;
    // Normally the returned buffers end the capture; without any (all kept by the client) it
    // ends here, after the caller has finished.
    if (BuffersQueued == 0 && !inDelivery)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (DeviceOpen && BuffersQueued == 0) finishCapture();
            },
            Qt::QueuedConnection);
}

void TAudioIn::StopGracefully() {
    StopAtOnce();
}

void TAudioIn::CloseCapture() {
    StopAtOnce();
    if (!KeepDeviceOpen)
        CloseDevice();
    else
        reportStop();
}

void TAudioIn::CloseDevice() {
    if (Active) CloseCapture();
    Active = false;
    if (DeviceOpen) device->Close();
    DeviceOpen = false;
    BuffersQueued = 0;
    reportStop();
}

void TAudioIn::reportStop() {
    if (!started) return;
    started = false;
    // OnStop follows every delivery of the capture, and never runs inside the caller's own stop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (OnStop) OnStop(this);
        },
        Qt::QueuedConnection);
}

// ---- mixer ----------------------------------------------------------------------------------

void PresetMixerLevels() {
    qCInfo(lcCapture)
        << "Level calibration: input and output volumes are left as the user set them";
}
