/*
 * Turns a labelled word into the acoustic states the models are trained on, and gives every mel
 * frame its state. Each segment's code first goes through recode. stateSegments then splits or
 * extends segments into states: diphthongs become two halves, the affricate becomes two parts,
 * closures go before stops and releases after some final fricatives. frameSegments and frameStates
 * then place each mel frame centre inside the middle of one state. Frames near a boundary are left
 * out as 0, and frames well outside the word become -36. soundOfCode and codeOfSound convert
 * between state codes and the 1..46 sound numbers.
 */
#include "states.h"

#include <algorithm>

namespace varnolt::trainer {

namespace {

// Each pair maps its first code to its second. No second code is also a first code, so one pass
// gives the final code whatever the order of the pairs.
constexpr int kRecodings[8][2] = {{-11, -9}, {-18, -13}, {-28, -27}, {-30, -29},
                                  {-21, -1}, {-23, -3},  {-25, -5},  {-10, -8}};
// Frame centres closer than this to a state's edge are not given that state.
constexpr double kMargin = 441.0;  // 10 ms at 44.1 kHz

bool isStop(int c) {
    return c <= -1 && c >= -6;
}
bool isNasal(int c) {
    return c == -22 || c == -24 || c == -26;
}

}  // namespace

// Consonant codes shift past the ten vowels, e.g. -1 → 11 and -36 → 46. Vowel codes 11..17 fall
// outside both ranges and give 0.
int soundOfCode(int code) {
    if (code >= 1 && code <= 10) return code;
    if (code <= -1 && code >= -36) return 10 - code;
    return 0;
}

// Inverse for 1..46, e.g. 11 → -1 and 46 → -36.
int codeOfSound(int s) {
    return s <= 10 ? s : 10 - s;
}

int recode(int code) {
    for (const auto& r : kRecodings)
        if (code == r[0]) code = r[1];
    return code;
}

// Only called with positive codes. A code from 18 up is clamped to 10.
void vowelTargets(int code, int& first, int& second) {
    switch (code) {
        case 11:
            first = second = 5;
            break;  // ə
        case 12:
            first = second = 10;
            break;  // ɚ
        case 13:
            first = 3;
            second = 2;
            break;  // eɪ
        case 14:
            first = 6;
            second = 2;
            break;  // aɪ
        case 15:
            first = 7;
            second = 2;
            break;  // ɔɪ
        case 16:
            first = 7;
            second = 8;
            break;  // oʊ
        case 17:
            first = 6;
            second = 8;
            break;  // aʊ
        default:
            first = second = std::clamp(code, 1, 10);
            break;
    }
}

// Every state range is cut from its segment with integer arithmetic, so the states tile each
// segment exactly. For example, diphthong 14 on 1000..2000 gives 6 on 1000..1500 and 2 on
// 1500..2000.
std::vector<Segment> stateSegments(const std::vector<Segment>& segs) {
    std::vector<Segment> out;
    const int P = int(segs.size());
    for (int i = 0; i < P; ++i) {
        const Segment& s = segs[size_t(i)];
        const int c = recode(s.code);
        const int len = s.end - s.start;
        auto add = [&](int code, int a, int b) { out.push_back(Segment{code, a, b}); };
        if (c > 0) {
            int v1, v2;
            vowelTargets(c, v1, v2);
            if (v1 == v2) {
                add(v1, s.start, s.end);
            } else {
                add(v1, s.start, s.start + len / 2);
                add(v2, s.start + len / 2, s.end);
            }
        } else if (c == -12) {
            // At the word end the two affricate parts come in reverse order, -16 then -9.
            if (i + 1 == P) {
                add(-16, s.start, s.start + len / 2);
                add(-9, s.start + len / 2, s.end);
            } else {
                add(-9, s.start, s.start + len / 2);
                add(-16, s.start + len / 2, s.end);
            }
        } else if (isStop(c) && i > 0 && !isNasal(recode(segs[size_t(i - 1)].code))) {
            const int cut = s.start + (len * 3) / 5;
            add(-35, s.start, cut);
            add(c, cut, s.end);
        } else if (i + 1 == P && (c == -8 || c == -14 || c == -19)) {
            const int release = c == -8 ? -7 : c == -14 ? -13 : -18;
            const int cut = s.start + (len * 2) / 3;
            add(c, s.start, cut);
            add(release, cut, s.end);
        } else {
            add(c, s.start, s.end);
        }
    }
    return out;
}

// The margin is capped at a quarter of the segment, so a short segment still keeps its middle
// half. A 1000-sample segment gets a margin of min(441, 250) = 250. Its frames are those centred
// in [start + 250, end - 250). The first segment that matches wins.
std::vector<int> frameSegments(const std::vector<Segment>& segs, int frames, double marginSamples) {
    std::vector<int> out(size_t(frames), -1);
    for (int f = 0; f < frames; ++f) {
        const double c = melFrameCentre(f);
        for (size_t i = 0; i < segs.size(); ++i) {
            const Segment& s = segs[i];
            const double margin = std::min(marginSamples, 0.25 * (s.end - s.start));
            if (c >= s.start + margin && c < s.end - margin) {
                out[size_t(f)] = int(i);
                break;
            }
        }
    }
    return out;
}

// Frames inside the word that fall near a boundary keep 0. Only centres more than kMargin before
// the first state or after the last one get -36. An empty state list leaves every frame at 0.
std::vector<int> frameStates(const std::vector<Segment>& states, int frames) {
    std::vector<int> out(size_t(frames), 0);
    if (states.empty()) return out;
    const std::vector<int> idx = frameSegments(states, frames, kMargin);
    const double begin = states.front().start, end = states.back().end;
    for (int f = 0; f < frames; ++f) {
        const double c = melFrameCentre(f);
        if (idx[size_t(f)] >= 0)
            out[size_t(f)] = states[size_t(idx[size_t(f)])].code;
        else if (c < begin - kMargin || c >= end + kMargin)
            out[size_t(f)] = -36;
    }
    return out;
}

}  // namespace varnolt::trainer
