// The capture component. TAudioIO keeps the format, the buffer memory and the error text;
// TAudioIn runs the buffer cycle on a wave-input device: four buffers of 8192 bytes (4096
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

#include "audio/TWaveInDevice.h"

class TAudioIO;

using TAudioNotifyEvent = std::function<void(TAudioIO* sender)>;
// The buffer's first sample and its byte count (always even). True sends the buffer back to the
// device; false keeps it out of circulation.
using TBufferFilledEvent = std::function<bool(const qint16* samples, int& byteCount)>;

class TAudioIO : public QObject {
    Q_OBJECT
  public:
    static constexpr int kRequestedBufferSize = 8192;
    static constexpr int kNumBuffers = 4;

    TAudioIO();
    ~TAudioIO() override;

    virtual void StopAtOnce();
    virtual void StopGracefully();

    int BufferSize = 0;
    int RequestedBufferSize = kRequestedBufferSize;
    int NumBuffers = kNumBuffers;
    // When true a stop leaves the device open; nothing in the program sets it.
    bool KeepDeviceOpen = false;
    QAudioFormat WaveFormat;  // 44100 Hz, mono, signed 16-bit
    int BlockAlign = 2;
    int AvgBytesPerSec = 88200;
    TAudioNotifyEvent OnStart;
    TAudioNotifyEvent OnStop;

    int BufferIndex = 0;
    bool Stopping = false;
    QString ErrorMessage;
    bool Active = false;
    int BuffersAccepted = 0;
    int BuffersQueued = 0;
    int BuffersDelivered = 0;

  protected:
    std::array<QByteArray, kNumBuffers> buffers;
    bool captureRequested = false;
    bool stoppedFlag = false;  // the base class's first flag
};

class TAudioIn : public TAudioIO {
    Q_OBJECT
  public:
    // The device defaults to the system's default audio input. The component owns it.
    explicit TAudioIn(std::unique_ptr<TWaveInDevice> device = nullptr);
    ~TAudioIn() override;

    // Opens the device and starts capturing. False with ErrorMessage set when it cannot.
    bool Start();
    void StopAtOnce() override;
    void StopGracefully() override;
    // Samples recorded so far while capturing; 0 otherwise.
    qint32 SamplesRecorded() const;

    bool DeviceOpen = false;
    TBufferFilledEvent OnBufferFilled;
    bool StoppedAtOnce = false;
    qint32 StopPosition = 0;

    TWaveInDevice* Device() const { return device.get(); }

  protected:
    virtual void BufferFilled(int slot, int count);
    virtual void CloseCapture();
    virtual void CloseDevice();
    virtual bool OpenDevice();
    bool StartCapture();

  private:
    bool queueBuffer(int slot);
    void bufferDone(int slot, int bytesRecorded);
    void deviceFailed(const QString& text);
    void finishCapture();
    void reportStop();

    std::unique_ptr<TWaveInDevice> device;
    bool started = false;  // OnStart fired and OnStop is still owed
    bool inDelivery = false;
};

// The mixer preset that comes before an automatic level calibration. The user's system volumes
// are theirs: this only notes that a calibration is starting and changes nothing.
void PresetMixerLevels();
