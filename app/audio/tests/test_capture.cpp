// The capture component's buffer cycle, driven through a scripted stream: what reaches the
// client, in which pieces, around a stop, a refusal and a failing stream.
#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>

#include "AudioTestSupport.h"
#include "audio/AudioCapture.h"
#include "audio/WaveInputDevice.h"

namespace varnolt {

namespace {

constexpr int kBufferSamples = 4096;

class CaptureTest : public ::testing::Test {
  protected:
    void SetUp() override { fresh(); }

    // A new stream, component and record of deliveries (also between the cases of a table).
    void fresh() {
        m_capture.reset();
        m_stream = std::make_unique<ScriptedStream>();
        m_pieces.clear();
        m_received.clear();
        m_onDelivery = nullptr;
        m_answer = true;
        m_pushed = m_starts = m_stops = 0;
        m_deliveriesAtStop = -1;
        auto device = std::make_unique<WaveInputDevice>();
        device->setSource(m_stream.get());
        m_capture = std::make_unique<AudioCapture>(std::move(device));
        m_capture->onStart = [this](AudioCaptureBase*) { ++m_starts; };
        m_capture->onStop = [this](AudioCaptureBase*) {
            ++m_stops;
            m_deliveriesAtStop = int(m_pieces.size());
        };
        m_capture->onBufferFilled = [this](const qint16* samples, int& count) {
            m_pieces.push_back(count);
            m_received.insert(m_received.end(), samples, samples + count / 2);
            if (m_onDelivery) m_onDelivery(int(m_pieces.size()));
            return m_answer;
        };
    }

    // Pushes count samples of the ramp, continuing where the last push ended.
    void record(int count) {
        m_stream->push(bytes(ramp(m_pushed, count)));
        m_pushed += count;
    }
    bool waitForStop() {
        return pumpUntil([this] { return m_stops > 0; });
    }

    std::unique_ptr<ScriptedStream> m_stream;
    std::unique_ptr<AudioCapture> m_capture;
    std::vector<int> m_pieces;
    std::vector<qint16> m_received;
    std::function<void(int)> m_onDelivery;
    bool m_answer = true;
    int m_pushed = 0;
    int m_starts = 0;
    int m_stops = 0;
    int m_deliveriesAtStop = -1;
};

TEST_F(CaptureTest, DeliversWholeBuffersInRecordingOrderWhileBuffersCirculate) {
    ASSERT_TRUE(m_capture->start()) << m_capture->errorMessage.toStdString();
    EXPECT_EQ(m_starts, 1);
    EXPECT_EQ(m_capture->bufferSize, 8192);
    // Uneven pieces from the stream, ten buffers and a bit in all.
    for (int i = 0; i < 41; ++i) record(1000);
    ASSERT_TRUE(pumpUntil([this] { return m_pieces.size() == 10; }));
    drain();
    EXPECT_EQ(m_pieces, std::vector<int>(10, 8192));
    EXPECT_EQ(m_received, ramp(0, 10 * kBufferSamples));
    EXPECT_EQ(m_capture->buffersQueued, 4);
    EXPECT_EQ(m_capture->buffersAccepted, 10);
    EXPECT_TRUE(m_capture->active);
    EXPECT_EQ(m_capture->samplesRecorded(), 41000);
    EXPECT_EQ(m_stops, 0);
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
        fresh();
        ASSERT_TRUE(m_capture->start());
        if (c.samplesBeforeStop > 0) record(c.samplesBeforeStop);
        drain();
        m_capture->stopAtOnce();
        record(3000);  // sound after the stop is not wanted
        ASSERT_TRUE(waitForStop());
        EXPECT_EQ(m_pieces, c.expectedPieces);
        EXPECT_EQ(m_received, ramp(0, c.samplesBeforeStop));
        EXPECT_EQ(m_capture->stopPosition, c.samplesBeforeStop);
        EXPECT_EQ(m_deliveriesAtStop, int(c.expectedPieces.size()))
            << "OnStop came before a delivery";
        EXPECT_FALSE(m_capture->deviceOpen);
        EXPECT_FALSE(m_capture->active);
        drain();
        EXPECT_EQ(m_stops, 1);
    }
}

// The recorder stops from inside its handler; what was recorded by then still arrives, once.
TEST_F(CaptureTest, StopFromInsideTheHandlerStillDeliversWhatWasRecorded) {
    m_onDelivery = [this](int n) {
        if (n == 1) m_capture->stopAtOnce();
    };
    ASSERT_TRUE(m_capture->start());
    record(2 * kBufferSamples + 500);  // two buffers full and a piece, before the first delivery
    ASSERT_TRUE(waitForStop());
    EXPECT_EQ(m_pieces, (std::vector<int>{8192, 8192, 1000}));
    EXPECT_EQ(m_received, ramp(0, 2 * kBufferSamples + 500));
    // A second stop, as the recorder's clean-up makes, changes nothing.
    m_capture->stopAtOnce();
    drain();
    EXPECT_EQ(m_stops, 1);
    EXPECT_EQ(m_capture->stopPosition, 2 * kBufferSamples + 500);
}

TEST_F(CaptureTest, BuffersTheClientKeepsLeaveCirculationAndTheLastOneEndsTheCapture) {
    m_answer = false;
    ASSERT_TRUE(m_capture->start());
    record(6 * kBufferSamples);
    ASSERT_TRUE(waitForStop());
    EXPECT_EQ(m_pieces, std::vector<int>(4, 8192));  // the device ran out of buffers
    EXPECT_EQ(m_received, ramp(0, 4 * kBufferSamples));
    EXPECT_EQ(m_capture->buffersAccepted, 0);
    EXPECT_FALSE(m_capture->deviceOpen);
}

TEST_F(CaptureTest, StartingWhileActiveFailsAndChangesNothing) {
    ASSERT_TRUE(m_capture->start());
    record(kBufferSamples);
    ASSERT_TRUE(pumpUntil([this] { return m_pieces.size() == 1; }));
    EXPECT_FALSE(m_capture->start());
    EXPECT_EQ(m_capture->errorMessage, "Wave Input device is already active");
    EXPECT_EQ(m_starts, 1);
    EXPECT_TRUE(m_capture->active);
    record(kBufferSamples);
    ASSERT_TRUE(pumpUntil([this] { return m_pieces.size() == 2; }));
    EXPECT_EQ(m_received, ramp(0, 2 * kBufferSamples));
}

TEST_F(CaptureTest, ANewRecordingAfterAStopStartsFromAFreshCycle) {
    ASSERT_TRUE(m_capture->start());
    record(kBufferSamples + 100);
    drain();
    m_capture->stopAtOnce();
    ASSERT_TRUE(waitForStop());
    m_pieces.clear();
    m_received.clear();
    ASSERT_TRUE(m_capture->start()) << m_capture->errorMessage.toStdString();
    record(kBufferSamples);
    ASSERT_TRUE(pumpUntil([this] { return m_pieces.size() == 1; }));
    drain();
    EXPECT_EQ(m_pieces, std::vector<int>{8192});
    EXPECT_EQ(m_received, ramp(kBufferSamples + 100, kBufferSamples));
    EXPECT_EQ(m_starts, 2);
}

// A stream that fails part-way ends the capture with the reason; nothing recorded is lost.
TEST_F(CaptureTest, AFailingStreamEndsTheCaptureWithItsReasonAndKeepsTheSound) {
    m_stream->failAfter(2 * 8192 + 600);
    ASSERT_TRUE(m_capture->start());
    record(3 * kBufferSamples);
    ASSERT_TRUE(waitForStop());
    EXPECT_EQ(m_capture->errorMessage, "Wave input failed: the sound card was unplugged");
    EXPECT_EQ(m_pieces, (std::vector<int>{8192, 8192, 600}));
    EXPECT_EQ(m_received, ramp(0, 2 * kBufferSamples + 300));
    EXPECT_FALSE(m_capture->deviceOpen);
}

TEST(CaptureFailure, AStreamThatCannotStartGivesAFalseStartAndNoEvents) {
    auto device = std::make_unique<WaveInputDevice>();  // no stream at all
    AudioCapture capture(std::move(device));
    int events = 0;
    capture.onStart = capture.onStop = [&](AudioCaptureBase*) { ++events; };
    EXPECT_FALSE(capture.start());
    EXPECT_EQ(capture.errorMessage,
              "Error starting wave record: No wave input stream is available");
    drain();
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(capture.active);
    EXPECT_FALSE(capture.deviceOpen);
}

// These tests run with no sound server: the system's input must fail at once, not wait.
TEST(CaptureFailure, NoSoundServerGivesAFalseStartWithTheReason) {
    AudioCapture capture;
    int events = 0;
    capture.onStart = capture.onStop = [&](AudioCaptureBase*) { ++events; };
    EXPECT_FALSE(capture.start());
    EXPECT_EQ(capture.errorMessage, "No wave input device is available");
    drain();
    EXPECT_EQ(events, 0);
}

}  // namespace

}  // namespace varnolt
