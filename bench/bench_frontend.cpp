// Speed of the signal front end on recordings of the lengths the engine sees: a short word
// (3 s) and the longest recording the recorder allows (17 s), at 44100 Hz.
//
// The audio is synthetic but speech-like: a voiced harmonic series whose pitch glides, shaped by
// three fixed resonances, switched on and off at a syllable rate, over low noise. It is
// deterministic, so runs are comparable.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine.h"
#include "frontend.h"
#include "numerics.h"

using namespace lumerise;

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = std::numbers::pi;

Vec speechLike(double seconds) {
    const int n = int(seconds * kRate);
    Vec x(n);
    const double formants[3] = {700.0, 1200.0, 2600.0};
    double phase = 0.0;
    unsigned noise = 2463534242u;
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double f0 = 120.0 + 25.0 * std::sin(2 * kPi * 0.7 * t);
        phase += 2 * kPi * f0 / kRate;
        double v = 0.0;
        for (int h = 1; h * f0 < 5000.0; ++h) {
            double gain = 0.0;
            for (double f : formants) {
                const double d = (h * f0 - f) / 150.0;
                gain += 1.0 / (1.0 + d * d);
            }
            v += gain / h * std::sin(h * phase);
        }
        // Syllables about four times a second, with pauses between them.
        const double envelope = std::max(0.0, std::sin(2 * kPi * 2.1 * t));
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double hiss = (double(noise) / 4294967296.0 - 0.5) * 0.002;
        x[i] = 0.2 * envelope * v + hiss;
    }
    return x;
}

const Vec& signalOf(int seconds) {
    static const Vec short3 = speechLike(3.0);
    static const Vec long17 = speechLike(17.0);
    return seconds <= 3 ? short3 : long17;
}

Vec vecOf(std::initializer_list<double> v) { return Vec(v.begin(), int(v.size())); }

// Convolution of polynomial coefficient lists.
std::vector<double> convolve(const std::vector<double>& p, const std::vector<double>& q) {
    std::vector<double> r(p.size() + q.size() - 1, 0.0);
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = 0; j < q.size(); ++j) r[i + j] += p[i] * q[j];
    return r;
}

// Second-order high-pass (Butterworth) used as the second loudness filter and for filtfilt.
const Vec kHpfB = vecOf({0.98500175787242, -1.9700035157448, 0.98500175787242});
const Vec kHpfA = vecOf({1, -1.9697785558262, 0.9702284756635});

LumeriseEngine& benchEngine() {
    static LumeriseEngine engine = [] {
        LumeriseEngine e;
        // A 10th-order stable filter standing in for the trained ear-weighting filter: five
        // resonator sections (poles inside the unit circle) with their own zero pairs.
        const double sections[5][4] = {
            // pole radius, pole angle (Hz), zero radius, zero angle (Hz)
            {0.95, 300.0, 0.90, 100.0},
            {0.93, 1000.0, 0.85, 600.0},
            {0.92, 3000.0, 0.90, 2000.0},
            {0.90, 6000.0, 0.80, 9000.0},
            {0.85, 12000.0, 0.70, 16000.0},
        };
        std::vector<double> num{1.0}, den{1.0};
        for (const auto& s : sections) {
            const double wp = 2 * kPi * s[1] / kRate;
            const double wz = 2 * kPi * s[3] / kRate;
            den = convolve(den, {1.0, -2 * s[0] * std::cos(wp), s[0] * s[0]});
            num = convolve(num, {1.0, -2 * s[2] * std::cos(wz), s[2] * s[2]});
        }
        e.models.earYB = Vec(num.data(), int(num.size()));
        e.models.earYA = Vec(den.data(), int(den.size()));
        e.models.earBB = kHpfB;
        e.models.earBA = kHpfA;
        e.models.headSetDiff = Vec(40);
        for (int k = 0; k < 40; ++k) e.models.headSetDiff[k] = 0.05 * (k % 7) - 0.1;
        return e;
    }();
    return engine;
}

void setCounters(benchmark::State& state, int samples) {
    state.SetItemsProcessed(int64_t(state.iterations()) * samples);
    state.counters["audio_s"] = double(samples) / kRate;
}

// Phoneme-analysis set-up: decimated by 2 with pre-emphasis, 8 kHz top, headset copy.
void BM_MelFilterBank8k(benchmark::State& state) {
    const Vec& x = signalOf(int(state.range(0)));
    LumeriseEngine& engine = benchEngine();
    Vec half;
    Mat out, out2;
    for (auto _ : state) {
        decimate2(x, true, half);
        melFilterBank(engine, half, kRate / 2, 8000.0, true, true, out, out2);
        benchmark::DoNotOptimize(out.block());
        benchmark::DoNotOptimize(out2.block());
    }
    state.counters["frames"] = out.nrows;
    setCounters(state, x.n);
}

// Full-rate set-up: 44100 Hz, 16 kHz top.
void BM_MelFilterBank16k(benchmark::State& state) {
    const Vec& x = signalOf(int(state.range(0)));
    LumeriseEngine& engine = benchEngine();
    Mat out, out2;
    for (auto _ : state) {
        melFilterBank(engine, x, kRate, 16000.0, true, false, out, out2);
        benchmark::DoNotOptimize(out.block());
    }
    state.counters["frames"] = out.nrows;
    setCounters(state, x.n);
}

// Spectrogram of the half-rate signal, as the phoneme analysis takes it.
void BM_GetSpect(benchmark::State& state) {
    const Vec& x = signalOf(int(state.range(0)));
    Vec half;
    decimate2(x, false, half);
    Mat out;
    for (auto _ : state) {
        getSpect(half, out);
        benchmark::DoNotOptimize(out.block());
    }
    state.counters["frames"] = out.nrows;
    setCounters(state, x.n);
}

void BM_EqualLoudness(benchmark::State& state) {
    const Vec& x = signalOf(int(state.range(0)));
    LumeriseEngine& engine = benchEngine();
    Vec spNorm(x.n), loudness;
    for (auto _ : state) {
        equalLoudness(engine, x, spNorm, loudness);
        benchmark::DoNotOptimize(spNorm.data);
        benchmark::DoNotOptimize(loudness.data);
    }
    setCounters(state, x.n);
}

void BM_Filtfilt(benchmark::State& state) {
    const Vec& x = signalOf(int(state.range(0)));
    Vec y(x.n);
    for (auto _ : state) {
        filtfilt(kHpfB, kHpfA, x, y);
        benchmark::DoNotOptimize(y.data);
    }
    setCounters(state, x.n);
}

}  // namespace

// Roots of the prediction polynomials the formant tracker makes: orders 13 and 15 over 20-ms
// windows of the speech-like signal at a quarter of the rate, every 5 ms of a 3-s signal.
void BM_PolyRoots(benchmark::State& state) {
    const int order = int(state.range(0));
    const Vec& x = signalOf(3);
    std::vector<float> quarter;
    for (int i = 0; i + 4 <= x.n; i += 4) quarter.push_back(float(x[i] - (i >= 4 ? x[i - 4] : 0.0)));
    std::vector<Vec> polys;
    std::vector<float> a;
    for (std::size_t start = 0; start + 220 <= quarter.size(); start += 55) {
        lpc(quarter.data() + start, 220, order, a);
        Vec c(order + 1);
        for (int k = 0; k <= order; ++k) c[k] = a[std::size_t(order - k)];
        if (a[0] != 0.0f) polys.push_back(c);
    }
    std::vector<std::complex<double>> roots;
    for (auto _ : state)
        for (const Vec& c : polys) {
            polyRoots(c, roots);
            benchmark::DoNotOptimize(roots.data());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(polys.size()));
}

// The tracker's two orders for a man's voice (13 and 15) per window: one search after the other
// (0) or both side by side (1), as the tracker runs them.
void BM_PolyRootsBothOrders(benchmark::State& state) {
    const bool together = state.range(0) == 1;
    const Vec& x = signalOf(3);
    std::vector<float> quarter;
    for (int i = 0; i + 4 <= x.n; i += 4) quarter.push_back(float(x[i] - (i >= 4 ? x[i - 4] : 0.0)));
    std::vector<std::pair<Vec, Vec>> polys;
    std::vector<float> a;
    auto polynomial = [&](std::size_t start, int order) {
        lpc(quarter.data() + start, 220, order, a);
        Vec c(order + 1);
        for (int k = 0; k <= order; ++k) c[k] = a[std::size_t(order - k)];
        return c;
    };
    for (std::size_t start = 0; start + 220 <= quarter.size(); start += 55)
        polys.emplace_back(polynomial(start, 13), polynomial(start, 15));
    std::vector<std::complex<double>> r1, r2;
    for (auto _ : state)
        for (const auto& [c1, c2] : polys) {
            if (together) {
                polyRootsPair(c1, r1, c2, r2);
            } else {
                polyRoots(c1, r1);
                polyRoots(c2, r2);
            }
            benchmark::DoNotOptimize(r1.data());
            benchmark::DoNotOptimize(r2.data());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(polys.size()));
}

BENCHMARK(BM_MelFilterBank8k)->Arg(3)->Arg(17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MelFilterBank16k)->Arg(3)->Arg(17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetSpect)->Arg(3)->Arg(17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqualLoudness)->Arg(3)->Arg(17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filtfilt)->Arg(3)->Arg(17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyRoots)->Arg(13)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolyRootsBothOrders)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
