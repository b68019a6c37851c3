// The capture component's buffer cycle, driven through a scripted stream: what reaches the
// client, in which pieces, around a stop, a refusal and a failing stream.
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>

#include "AudioTestSupport.h"
#include "audio/TAudioGrabberUnit.h"
#include "audio/TWaveInDevice.h"

namespace {

constexpr int kBufferSamples = 4096;

class CaptureTest : public ::testing::Test {
  protected:
    void SetUp() override { Fresh(); }

    // A new stream, component and record of deliveries (also between the cases of a table).
    void Fresh() {
        capture.reset();
        stream = std::make_unique<TScriptedStream>();
        pieces.clear();
        received.clear();
        onDelivery = nullptr;
        answer = true;
        pushed = starts = stops = 0;
        deliveriesAtStop = -1;
        auto device = std::make_unique<TWaveInDevice>();
        device->SetSource(stream.get());
        capture = std::make_unique<TAudioIn>(std::move(device));
        capture->OnStart = [this](TAudioIO*) { ++starts; };
        capture->OnStop = [this](TAudioIO*) {
            ++stops;
            deliveriesAtStop = int(pieces.size());
        };
        capture->OnBufferFilled = [this](const qint16* samples, int& count) {
            pieces.push_back(count);
            received.insert(received.end(), samples, samples + count / 2);
            if (onDelivery) onDelivery(int(pieces.size()));
            return answer;
        };
    }

    // Pushes count samples of the ramp, continuing where the last push ended.
    void Record(int count) {
        stream->Push(Bytes(Ramp(pushed, count)));
        pushed += count;
    }
    bool WaitForStop() {
        return PumpUntil([this] { return stops > 0; });
    }

    std::unique_ptr<TScriptedStream> stream;
    std::unique_ptr<TAudioIn> capture;
    std::vector<int> pieces;
    std::vector<qint16> received;
    std::function<void(int)> onDelivery;
    bool answer = true;
    int pushed = 0;
    int starts = 0;
    int stops = 0;
    int deliveriesAtStop = -1;
};

TEST_F(CaptureTest, DeliversWholeBuffersInRecordingOrderWhileBuffersCirculate) {
    ASSERT_TRUE(capture->Start()) << capture->ErrorMessage.toStdString();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(capture->BufferSize, 8192);
    // Uneven pieces from the stream, ten buffers and a bit in all.
    for (int i = 0; i < 41; ++i) Record(1000);
    ASSERT_TRUE(PumpUntil([this] { return pieces.size() == 10; }));
    Drain();
    EXPECT_EQ(pieces, std::vector<int>(10, 8192));
    EXPECT_EQ(received, Ramp(0, 10 * kBufferSamples));
    EXPECT_EQ(capture->BuffersQueued, 4);
    EXPECT_EQ(capture->BuffersAccepted, 10);
    EXPECT_TRUE(capture->Active);
    EXPECT_EQ(capture->SamplesRecorded(), 41000);
    EXPECT_EQ(stops, 0);
}

// Where a stop falls decides what is delivered: every buffer before it whole, the one it falls
// into up to the stop, nothing after it.
TEST_F(CaptureTest, StopCutsTheRecordingAtTheStopPosition) {
    const struct {
        const char* name;
        int samplesBeforeStop;
        std::vector<int> expectedPieces;
    } cases[] = {
        {"inside the third buffer", 2 * kBufferSamples + 1000, {8192, 8192, 2000}},
        {"on a buffer boundary", 2 * kBufferSamples, {8192, 8192}},
        {"before any sound", 0, {}},
        {"after the buffers went round",
         5 * kBufferSamples + 7,
         {8192, 8192, 8192, 8192, 8192, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ASSERT_TRUE(capture->Start());
        if (c.samplesBeforeStop > 0) Record(c.samplesBeforeStop);
        Drain();
        capture->StopAtOnce();
        Record(3000);  // sound after the stop is not wanted
        ASSERT_TRUE(WaitForStop());
        EXPECT_EQ(pieces, c.expectedPieces);
        EXPECT_EQ(received, Ramp(0, c.samplesBeforeStop));
        EXPECT_EQ(capture->StopPosition, c.samplesBeforeStop);
        EXPECT_EQ(deliveriesAtStop, int(c.expectedPieces.size()))
            << "OnStop came before a delivery";
        EXPECT_FALSE(capture->DeviceOpen);
        EXPECT_FALSE(capture->Active);
        Drain();
        EXPECT_EQ(stops, 1);
    }
}

// The recorder stops from inside its handler; what was recorded by then still arrives, once.
TEST_F(CaptureTest, StopFromInsideTheHandlerStillDeliversWhatWasRecorded) {
    onDelivery = [this](int n) {
        if (n == 1) capture->StopAtOnce();
    };
    ASSERT_TRUE(capture->Start());
    Record(2 * kBufferSamples + 500);  // two buffers full and a piece, before the first delivery
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(pieces, (std::vector<int>{8192, 8192, 1000}));
    EXPECT_EQ(received, Ramp(0, 2 * kBufferSamples + 500));
    // A second stop, as the recorder's clean-up makes, changes nothing.
    capture->StopAtOnce();
    Drain();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(capture->StopPosition, 2 * kBufferSamples + 500);
}

TEST_F(CaptureTest, BuffersTheClientKeepsLeaveCirculationAndTheLastOneEndsTheCapture) {
    answer = false;
    ASSERT_TRUE(capture->Start());
    Record(6 * kBufferSamples);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(pieces, std::vector<int>(4, 8192));  // the device ran out of buffers
    EXPECT_EQ(received, Ramp(0, 4 * kBufferSamples));
    EXPECT_EQ(capture->BuffersAccepted, 0);
    EXPECT_FALSE(capture->DeviceOpen);
}

TEST_F(CaptureTest, StartingWhileActiveFailsAndChangesNothing) {
    ASSERT_TRUE(capture->Start());
    Record(kBufferSamples);
    ASSERT_TRUE(PumpUntil([this] { return pieces.size() == 1; }));
    EXPECT_FALSE(capture->Start());
    EXPECT_EQ(capture->ErrorMessage, "Wave Input device is already active");
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(capture->Active);
    Record(kBufferSamples);
    ASSERT_TRUE(PumpUntil([this] { return pieces.size() == 2; }));
    EXPECT_EQ(received, Ramp(0, 2 * kBufferSamples));
}

TEST_F(CaptureTest, ANewRecordingAfterAStopStartsFromAFreshCycle) {
    ASSERT_TRUE(capture->Start());
    Record(kBufferSamples + 100);
    Drain();
    capture->StopAtOnce();
    ASSERT_TRUE(WaitForStop());
    pieces.clear();
    received.clear();
    ASSERT_TRUE(capture->Start()) << capture->ErrorMessage.toStdString();
    Record(kBufferSamples);
    ASSERT_TRUE(PumpUntil([this] { return pieces.size() == 1; }));
    Drain();
    EXPECT_EQ(pieces, std::vector<int>{8192});
    EXPECT_EQ(received, Ramp(kBufferSamples + 100, kBufferSamples));
    EXPECT_EQ(starts, 2);
}

// A stream that fails part-way ends the capture with the reason; nothing recorded is lost.
TEST_F(CaptureTest, AFailingStreamEndsTheCaptureWithItsReasonAndKeepsTheSound) {
    stream->FailAfter(2 * 8192 + 600);
    ASSERT_TRUE(capture->Start());
    Record(3 * kBufferSamples);
    ASSERT_TRUE(WaitForStop());
    EXPECT_EQ(capture->ErrorMessage, "Wave input failed: the sound card was unplugged");
    EXPECT_EQ(pieces, (std::vector<int>{8192, 8192, 600}));
    EXPECT_EQ(received, Ramp(0, 2 * kBufferSamples + 300));
    EXPECT_FALSE(capture->DeviceOpen);
}

TEST(CaptureFailure, AStreamThatCannotStartGivesAFalseStartAndNoEvents) {
    auto device = std::make_unique<TWaveInDevice>();  // no stream at all
    TAudioIn capture(std::move(device));
    int events = 0;
    capture.OnStart = capture.OnStop = [&](TAudioIO*) { ++events; };
    EXPECT_FALSE(capture.Start());
    EXPECT_EQ(capture.ErrorMessage,
              "Error starting wave record: No wave input stream is available");
    Drain();
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(capture.Active);
    EXPECT_FALSE(capture.DeviceOpen);
}

// These tests run with no sound server: the system's input must fail at once, not wait.
TEST(CaptureFailure, NoSoundServerGivesAFalseStartWithTheReason) {
    TAudioIn capture;
    int events = 0;
    capture.OnStart = capture.OnStop = [&](TAudioIO*) { ++events; };
    EXPECT_FALSE(capture.Start());
    EXPECT_EQ(capture.ErrorMessage, "No wave input device is available");
    Drain();
    EXPECT_EQ(events, 0);
}

}  // namespace
