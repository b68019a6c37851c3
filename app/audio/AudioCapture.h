// The capture component. AudioCaptureBase keeps the format, the buffer memory and the error text;
// AudioCapture runs the buffer cycle on a wave-input device: four buffers of 8192 bytes (4096
// samples of 44100 Hz 16-bit mono) circulate between the device and the client, and every
// filled buffer is handed to the client on the main thread through OnBufferFilled. A stop cuts
// the recording at the position where it happened: the buffers recorded before it are still
// delivered, the one it falls into only up to that point, and the later ones not at all. Then
// the device closes and OnStop fires.
//
// The component stores no samples itself. Clients measure them with LevelValues and store them
// with the sample file routines (SampleFiles.h).
#pragma once

#include <QAudioFormat>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

#include "audio/WaveInputDevice.h"

namespace varnolt {

class AudioCaptureBase;

using AudioNotifyHandler = std::function<void(AudioCaptureBase* sender)>;
// The buffer's first sample and its byte count (always even). True sends the buffer back to the
// device; false keeps it out of circulation.
using BufferFilledHandler = std::function<bool(const qint16* samples, int& byteCount)>;

class AudioCaptureBase : public QObject {
    Q_OBJECT
  public:
    static constexpr int kRequestedBufferSize = 8192;
    static constexpr int kNumBuffers = 4;

    AudioCaptureBase();
    ~AudioCaptureBase() override;

    virtual void stopAtOnce();
    virtual void stopGracefully();

    int bufferSize = 0;
    int requestedBufferSize = kRequestedBufferSize;
    int numBuffers = kNumBuffers;
    // When true a stop leaves the device open; nothing in the program sets it.
    bool keepDeviceOpen = false;
    QAudioFormat waveFormat;  // 44100 Hz, mono, signed 16-bit
    int blockAlign = 2;
    int avgBytesPerSec = 88200;
    AudioNotifyHandler onStart;
    AudioNotifyHandler onStop;

    int bufferIndex = 0;
    bool stopping = false;
    QString errorMessage;
    bool active = false;
    int buffersAccepted = 0;
    int buffersQueued = 0;
    int buffersDelivered = 0;

  protected:
    std::array<QByteArray, kNumBuffers> m_buffers;
    bool m_captureRequested = false;
    bool m_stoppedFlag = false;  // the base class's first flag
};

class AudioCapture : public AudioCaptureBase {
    Q_OBJECT
  public:
    // The device defaults to the system's default audio input. The component owns it.
    explicit AudioCapture(std::unique_ptr<WaveInputDevice> device = nullptr);
    ~AudioCapture() override;

    // Opens the device and starts capturing. False with ErrorMessage set when it cannot.
    bool start();
    void stopAtOnce() override;
    void stopGracefully() override;
    // Samples recorded so far while capturing; 0 otherwise.
    qint32 samplesRecorded() const;

    bool deviceOpen = false;
    BufferFilledHandler onBufferFilled;
    bool stoppedAtOnce = false;
    qint32 stopPosition = 0;

    WaveInputDevice* device() const { return m_device.get(); }

  signals:
    // The device could not be reset after a stop; the recording itself is kept. The owner tells
    // the user.
    void deviceResetFailed(const QString& error);

  protected:
    virtual void bufferFilled(int slot, int count);
    virtual void closeCapture();
    virtual void closeDevice();
    virtual bool openDevice();
    bool startCapture();

  private:
    bool queueBuffer(int slot);
    void bufferDone(int slot, int bytesRecorded);
    void deviceFailed(const QString& text);
    void finishCapture();
    void reportStop();

    std::unique_ptr<WaveInputDevice> m_device;
    bool m_started = false;  // OnStart fired and OnStop is still owed
    bool m_inDelivery = false;
};

// The mixer preset that comes before an automatic level calibration. The user's system volumes
// are theirs: this only notes that a calibration is starting and changes nothing.
void presetMixerLevels();

}  // namespace varnolt
