#pragma once
// A writer of FastTracker 2 extended modules (XM, version 0104h). Used by the music generator
// and by tests that need small modules of their own.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace xm {

// One pattern cell. note: 0 none, 1..96 C-0..B-7, 97 key off. effect/param: XM effect number
// (0..35, 32 is W) and its parameter. A cell with every field 0 is empty.
struct Cell {
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
};

struct Pattern {
    int rows = 64;
    int channels = 0;
    std::vector<Cell> cells;  // rows * channels, row-major

    Pattern() = default;
    Pattern(int rowCount, int channelCount)
        : rows(rowCount), channels(channelCount), cells(size_t(rowCount) * size_t(channelCount))
    {
    }
    Cell& at(int row, int channel) { return cells[size_t(row) * size_t(channels) + size_t(channel)]; }
    const Cell& at(int row, int channel) const { return cells[size_t(row) * size_t(channels) + size_t(channel)]; }
};

enum class LoopType : uint8_t { None = 0, Forward = 1, PingPong = 2 };

struct Sample {
    std::string name;
    std::vector<int16_t> data;  // signed PCM; written 16-bit unless eightBit is set
    bool eightBit = false;      // then data values are taken as -128..127
    uint32_t loopStart = 0;     // in sample frames
    uint32_t loopLength = 0;    // in sample frames; 0 with LoopType::None
    LoopType loop = LoopType::None;
    uint8_t volume = 64;  // 0..64
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
};

struct EnvelopePoint {
    uint16_t tick = 0;
    uint16_t value = 0;  // 0..64
};

struct Envelope {
    std::vector<EnvelopePoint> points;  // at most 12; empty: envelope off
    int sustainPoint = -1;              // -1: none
    int loopStart = -1;                 // -1: no loop
    int loopEnd = -1;
};

struct Instrument {
    std::string name;
    std::vector<Sample> samples;           // at most 16
    std::array<uint8_t, 96> noteSample{};  // sample number for each note, default all 0
    Envelope volumeEnvelope;
    Envelope panningEnvelope;
    uint16_t fadeout = 0;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
};

struct Module {
    std::string name;  // at most 20 characters
    std::string tracker = "vexaline datagen";
    int channels = 8;  // even, 2..32
    bool linearFrequencies = true;
    uint16_t restartPosition = 0;
    uint16_t speed = 6;  // ticks per row
    uint16_t bpm = 125;
    std::vector<uint8_t> orders;          // pattern numbers, at least one
    std::vector<Pattern> patterns;        // each with `channels` channels
    std::vector<Instrument> instruments;  // instrument 1 is instruments[0]
};

// The module as the bytes of an .xm file: packed patterns, delta-encoded samples.
// Throws std::invalid_argument for a module that cannot be written.
std::vector<uint8_t> encode(const Module& module);

}  // namespace xm
