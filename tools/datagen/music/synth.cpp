#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>

#include "math/exact_math.h"

namespace datagen::music {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDrumRate = 44100.0;

// xorshift32: the only randomness, so a fixed seed gives the same noise on every machine.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    double next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return double(state_) / 2147483648.0 - 1.0;
    }

private:
    uint32_t state_;
};

// One-pole filters; coefficients from the cut-off so the sounds read in Hz.
class LowPass {
public:
    LowPass(double cutoff, double rate) : a_(1.0 - exact::exp(-kTwoPi * cutoff / rate)) {}
    double operator()(double x) { return y_ += a_ * (x - y_); }

private:
    double a_;
    double y_ = 0.0;
};

class HighPass {
public:
    HighPass(double cutoff, double rate) : lp_(cutoff, rate) {}
    double operator()(double x) { return x - lp_(x); }

private:
    LowPass lp_;
};

double softClip(double x) { return exact::tanh(x); }

// Scaled to a common peak just under full scale: the mix is balanced by sample volumes, and
// every sample then uses the whole 16-bit range.
std::vector<int16_t> quantize(const std::vector<double>& x)
{
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::abs(v));
    const double scale = peak > 0.0 ? 32000.0 / peak : 0.0;
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = int16_t(std::lround(x[i] * scale));
    return out;
}

// Relative note and finetune that make `note` play the sample at `rate` frames a second
// (the linear table plays C-4, note 49, at 8363 Hz with both at zero).
void tune(xm::Sample& s, double rate, int note)
{
    const double semitones = 12.0 * exact::log2(rate / 8363.0) - double(note - 49);
    const long steps = std::lround(semitones * 128.0);
    long rel = steps / 128;
    long fine = steps - rel * 128;
    if (fine > 63) {
        ++rel;
        fine -= 128;
    } else if (fine < -64) {
        --rel;
        fine += 128;
    }
    s.relativeNote = int8_t(rel);
    s.finetune = int8_t(fine);
}

// Fade the last `frames` of a one-shot to silence so that it never ends on a step.
void fadeTail(std::vector<double>& x, size_t frames)
{
    frames = std::min(frames, x.size());
    for (size_t i = 0; i < frames; ++i) x[x.size() - 1 - i] *= double(i) / double(frames);
}

xm::Envelope envelope(std::vector<xm::EnvelopePoint> points, int sustain = -1)
{
    xm::Envelope e;
    e.points = std::move(points);
    e.sustainPoint = sustain;
    return e;
}

xm::Instrument oneShot(const char* name, std::vector<double> x, uint8_t volume, uint8_t panning, uint16_t lengthTicks)
{
    fadeTail(x, 220);
    xm::Instrument ins;
    ins.name = name;
    xm::Sample s;
    s.name = name;
    s.data = quantize(x);
    s.volume = volume;
    s.panning = panning;
    tune(s, kDrumRate, 49);
    ins.samples = {s};
    // The sample carries its own decay; the envelope only guards against a long tail.
    ins.volumeEnvelope = envelope({{0, 64}, {lengthTicks, 64}, {uint16_t(lengthTicks + 8), 0}});
    ins.fadeout = 0x800;
    return ins;
}

std::vector<double> render(double seconds, double rate, const std::function<double(double)>& at)
{
    std::vector<double> x(size_t(seconds * rate));
    for (size_t i = 0; i < x.size(); ++i) x[i] = at(double(i) / rate);
    return x;
}

xm::Instrument kick()
{
    double phase = 0.0;
    Noise noise(0x1234567u);
    LowPass clickTone(3000.0, kDrumRate);
    auto x = render(0.42, kDrumRate, [&](double t) {
        const double freq = 46.0 + 115.0 * exact::exp(-t / 0.035) + 260.0 * exact::exp(-t / 0.004);
        phase += kTwoPi * freq / kDrumRate;
        const double body = exact::sin(phase) * (1.0 - exact::exp(-t / 0.0008)) * exact::exp(-t / 0.2);
        const double click = clickTone(noise.next()) * exact::exp(-t / 0.003);
        return softClip(1.7 * body + 0.8 * click);
    });
    return oneShot("kick", std::move(x), 64, 128, 22);
}

xm::Instrument snare()
{
    double phase = 0.0;
    Noise noise(0xBADC0DEu);
    HighPass hp(900.0, kDrumRate);
    LowPass lp(7500.0, kDrumRate);
    auto x = render(0.34, kDrumRate, [&](double t) {
        phase += kTwoPi * (178.0 + 70.0 * exact::exp(-t / 0.012)) / kDrumRate;
        const double tone = exact::sin(phase) * exact::exp(-t / 0.055);
        // Three quick bursts in front of the tail give the body a hand-clap edge.
        double bursts = 0.0;
        for (double at : {0.0, 0.009, 0.019})
            if (t >= at) bursts += exact::exp(-(t - at) / 0.005);
        const double rattle = lp(hp(noise.next())) * (0.55 * bursts + exact::exp(-t / 0.11));
        return softClip(0.55 * tone + 1.1 * rattle);
    });
    return oneShot("snare clap", std::move(x), 64, 124, 16);
}

// Six detuned square waves under high-passed noise, the usual metallic hat.
std::vector<double> metal(double seconds, double decay, double cutoff, uint32_t seed)
{
    Noise noise(seed);
    HighPass hp1(cutoff, kDrumRate), hp2(cutoff, kDrumRate);
    const double freqs[] = {317.0, 465.0, 540.0, 622.0, 813.0, 1046.0};
    return render(seconds, kDrumRate, [&](double t) {
        double squares = 0.0;
        for (double f : freqs) squares += exact::sin(kTwoPi * f * t) >= 0.0 ? 1.0 : -1.0;
        const double raw = 0.09 * squares + 0.7 * noise.next();
        const double attack = 1.0 - exact::exp(-t / 0.0006);
        return hp2(hp1(raw)) * attack * exact::exp(-t / decay);
    });
}

xm::Instrument closedHat() { return oneShot("closed hat", metal(0.12, 0.022, 7000.0, 0x51u), 64, 150, 6); }
xm::Instrument openHat() { return oneShot("open hat", metal(0.5, 0.13, 6500.0, 0x52u), 44, 160, 24); }
xm::Instrument crash() { return oneShot("crash", metal(1.9, 0.55, 4200.0, 0x53u), 26, 100, 96); }

// Additive oscillators whose every partial completes a whole number of cycles in `loop`
// frames: the sample's loop then joins without a seam. Each voice is a cycle count per loop
// (slightly different counts give a chorus that also repeats exactly) and a start phase.
struct Voice {
    int cycles;
    double weight;
    int phase;  // in table steps
};

std::vector<double> periodicLoop(int loop, const std::vector<Voice>& voices, int harmonics,
                                 const std::function<double(int)>& partial)
{
    std::vector<double> table(size_t(loop), 0.0);
    for (int i = 0; i < loop; ++i) table[size_t(i)] = exact::sin(kTwoPi * double(i) / double(loop));
    std::vector<double> x(size_t(loop), 0.0);
    for (const Voice& v : voices)
        for (int k = 1; k <= harmonics; ++k) {
            const double a = v.weight * partial(k);
            const int64_t step = int64_t(k) * v.cycles;
            for (int i = 0; i < loop; ++i) x[size_t(i)] += a * table[size_t((step * i + int64_t(k) * v.phase) % loop)];
        }
    return x;
}

xm::Sample loopedSample(const char* name, std::vector<double> x, uint32_t loopStart, uint8_t volume)
{
    xm::Sample s;
    s.name = name;
    s.data = quantize(x);
    s.loop = xm::LoopType::Forward;
    s.loopStart = loopStart;
    s.loopLength = uint32_t(s.data.size()) - loopStart;
    s.volume = volume;
    return s;
}

xm::Instrument bass()
{
    // One cycle of 256 frames at A-1: a bright attack that darkens over a dozen cycles into
    // the looped tone. Both ends of the loop are the same cycle, so it cannot click.
    constexpr int kPeriod = 256, kAttackCycles = 12, kLoopCycles = 8;
    std::vector<double> table(kPeriod);
    for (int i = 0; i < kPeriod; ++i) table[size_t(i)] = exact::sin(kTwoPi * i / kPeriod);
    const int frames = kPeriod * (kAttackCycles + kLoopCycles);
    std::vector<double> x(size_t(frames), 0.0);
    for (int i = 0; i < frames; ++i) {
        const double bright = std::max(0.0, 1.0 - double(i) / double(kPeriod * kAttackCycles));
        const double cutoff = 5.0 + 14.0 * bright * bright;
        double v = 0.6 * table[size_t(i % kPeriod)];  // extra fundamental: the sub
        for (int k = 1; k <= 48; ++k) {
            const double rolloff = 1.0 / (1.0 + (k / cutoff) * (k / cutoff));
            v += table[size_t((int64_t(k) * i) % kPeriod)] * rolloff / k;
        }
        x[size_t(i)] = softClip(0.8 * v);
    }
    xm::Instrument ins;
    ins.name = "bass";
    xm::Sample s = loopedSample("bass", std::move(x), kPeriod * kAttackCycles, 39);
    tune(s, 55.0 * kPeriod, 22);
    ins.samples = {s};
    ins.volumeEnvelope = envelope({{0, 64}, {5, 50}, {24, 38}, {30, 0}}, 2);
    ins.fadeout = 0x600;
    return ins;
}

xm::Instrument pad()
{
    // Five saw-like voices detuned by one cycle in 256 over a 32768-frame loop.
    constexpr int kPeriod = 128, kCycles = 256, kLoop = kPeriod * kCycles;
    auto x = periodicLoop(kLoop,
                          {{kCycles, 1.0, 0},
                           {kCycles - 1, 0.75, 5113},
                           {kCycles + 1, 0.75, 12007},
                           {kCycles - 2, 0.4, 20011},
                           {kCycles + 2, 0.4, 27191}},
                          36, [](int k) { return 1.0 / (k * (1.0 + (k / 9.0) * (k / 9.0))); });
    xm::Instrument ins;
    ins.name = "pad";
    xm::Sample s = loopedSample("pad", std::move(x), 0, 35);
    tune(s, 261.6256 * kPeriod, 49);  // C-4
    ins.samples = {s};
    ins.volumeEnvelope = envelope({{0, 0}, {14, 50}, {40, 64}, {70, 0}}, 2);
    ins.fadeout = 0x180;
    return ins;
}

xm::Instrument lead()
{
    constexpr int kPeriod = 64, kCycles = 128, kLoop = kPeriod * kCycles;
    auto x = periodicLoop(kLoop, {{kCycles, 1.0, 0}, {kCycles + 1, 0.35, 0}}, 14, [](int k) {
        const double odd = k % 2 ? 1.0 : 0.45;
        return odd / (k * (1.0 + (k / 8.0) * (k / 8.0)));
    });
    xm::Instrument ins;
    ins.name = "lead";
    xm::Sample s = loopedSample("lead", std::move(x), 0, 54);
    tune(s, 523.2511 * kPeriod, 61);  // C-5
    ins.samples = {s};
    ins.volumeEnvelope = envelope({{0, 24}, {2, 64}, {12, 50}, {20, 0}}, 2);
    ins.fadeout = 0x300;
    ins.vibratoType = 0;
    ins.vibratoSweep = 40;
    ins.vibratoDepth = 3;
    ins.vibratoRate = 22;
    return ins;
}

xm::Instrument pluck()
{
    // Higher partials die faster, as on a plucked string.
    constexpr int kPeriod = 64, kHarmonics = 16;
    const double rate = 523.2511 * kPeriod;
    std::vector<double> table(kPeriod);
    for (int i = 0; i < kPeriod; ++i) table[size_t(i)] = exact::sin(kTwoPi * i / kPeriod);
    double amp[kHarmonics + 1], decay[kHarmonics + 1];
    for (int k = 1; k <= kHarmonics; ++k) {
        amp[k] = (k % 2 ? 1.0 : 0.7) / k;
        decay[k] = exact::exp(-(3.0 + 1.1 * exact::pow(double(k), 1.3)) / rate);
    }
    std::vector<double> x(size_t(0.55 * rate));
    for (size_t i = 0; i < x.size(); ++i) {
        double v = 0.0;
        for (int k = 1; k <= kHarmonics; ++k) {
            v += amp[k] * table[(size_t(k) * i) % kPeriod];
            amp[k] *= decay[k];
        }
        x[i] = v * (1.0 - exact::exp(-double(i) / (0.0015 * rate)));
    }
    fadeTail(x, 400);
    xm::Instrument ins;
    ins.name = "pluck";
    xm::Sample s;
    s.name = "pluck";
    s.data = quantize(x);
    s.volume = 44;
    s.panning = 84;
    tune(s, rate, 61);  // C-5
    ins.samples = {s};
    ins.volumeEnvelope = envelope({{0, 64}, {8, 44}, {28, 20}, {34, 0}});
    ins.fadeout = 0x800;
    return ins;
}

}  // namespace

std::vector<xm::Instrument> makeInstruments()
{
    // The levels above balance the instruments against each other; this brings the whole mix
    // down so that the loudest moments (kick, bass and a snare roll together) keep headroom.
    constexpr double kMaster = 0.9;
    std::vector<xm::Instrument> all{kick(), snare(), closedHat(), openHat(), crash(), bass(), pad(), lead(), pluck()};
    for (xm::Instrument& ins : all)
        for (xm::Sample& s : ins.samples) s.volume = uint8_t(std::lround(s.volume * kMaster));
    return all;
}

}  // namespace datagen::music
