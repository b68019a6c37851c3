// The signal front end: filtering, spectra, the mel filter bank and equal-loudness
// normalisation. Sizes are tested before any output is written.
#pragma once

#include "containers.h"

namespace lumerise {

class LumeriseEngine;

// Direct-form IIR filter; a[0] is taken as 1 and never divided by.
void filter(const Vec& b, const Vec& a, const Vec& x, Vec& y);
// The same with initial conditions zi (length len(b) - 1).
void filter(const Vec& b, const Vec& a, const Vec& zi, const Vec& x, Vec& y);
// The signal x (n samples) less mean through the filters (b1, a1) and then (b2, a2), as two
// filter calls would give it, bit for bit, without holding either filtered signal: energies[f]
// gains the sum of squares (extended precision, in sample order) of the output over frame f
// (frameLen samples each, frames of them). centred, when not null, receives x - mean. Both
// filters must have len(a) == len(b), 1 <= len(b) < n.
void cascadeEnergies(const Vec& b1, const Vec& a1, const Vec& b2, const Vec& a2, const double* x,
                     int n, double mean, int frameLen, int frames, long double* energies,
                     double* centred);
// Zero-phase forward and backward filtering with reflected ends.
void filtfilt(const Vec& b, const Vec& a, const Vec& x, Vec& y);
// out[i][j] = row i of m at the 1-based position t[j] (linear interpolation).
void interpl(const Mat& m, const Vec& t, Mat& out);
// Magnitude (or power) spectrum of x, whose length is a power of two.
void fftMag(const Vec& x, Vec& out);
void fftPower(const Vec& x, Vec& out);
// x zero-padded to N first.
void fftMag(const Vec& x, int N, Vec& out);
void fftPower(const Vec& x, int N, Vec& out);
// Spectrogram: 256-point Hann frames, hop 128, bins 0..127; F x 128.
void getSpect(const Vec& x, Mat& out);
// 40-band log mel filter bank; false (out empty) when x is shorter than one frame. With
// headset, out2 becomes out minus the engine's headset correction.
bool melFilterBank(const LumeriseEngine& engine, const Vec& x, double fs, double topFreq,
                   bool normalise, bool headset, Mat& out, Mat& out2);
// spNorm = mean-removed x over the 95th-percentile frame level; loudness in dB per 10 ms.
void equalLoudness(const LumeriseEngine& engine, const Vec& x, Vec& spNorm, Vec& loudness);
// Symmetric Hamming window over w.n points.
void hamming(Vec& w);
// Every second sample from the first; with preEmphasis then filtered by (1, -0.97) / (1, 0).
void decimate2(const Vec& x, bool preEmphasis, Vec& out);
// Smallest power of two not below n (1 for n at most 1).
int nextPow2(int n);

}  // namespace lumerise
