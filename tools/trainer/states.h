// The acoustic states of a labelled word and the state of every frame: the training side of the
// engine's phoneme expansion (recodings, the affricate split, closures before word-internal
// stops, releases after word-final voiced fricatives, two-state diphthongs, vowels as reference
// vowels). The models are trained on exactly the states the engine's segmentation searches for.
#pragma once

#include <vector>

#include "utterance.h"

namespace varnolt::trainer {

// Sound number (1..46) of a state code: vowels 1..10 as they are, consonant -c as 10 + c.
// 0 for a code outside both.
int soundOfCode(int code);
// The state code of sound number s (the inverse).
int codeOfSound(int s);

// A phoneme code after the engine's recodings (aspirated and devoiced variants, ʒ, tʃ, θ).
int recode(int code);

// The reference vowel(s) a vowel code is trained as: first and second half (equal for a
// monophthong).
void vowelTargets(int code, int& first, int& second);

// The states of the word's segments, each with its sample range.
std::vector<Segment> stateSegments(const std::vector<Segment>& segs);

// State code per mel frame: the state whose middle holds the frame centre (frames within 10 ms
// of a boundary get 0, "not used"); -36 for the silence before and after the word.
std::vector<int> frameStates(const std::vector<Segment>& states, int frames);

// Index into segs per mel frame (or -1), with the same margin rule.
std::vector<int> frameSegments(const std::vector<Segment>& segs, int frames, double marginSamples);

}  // namespace varnolt::trainer
