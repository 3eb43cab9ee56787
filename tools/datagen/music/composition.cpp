/*
 * Turns a table of sections, chords and phrases into an XM module and a matching list of its W
 * effects. compose() makes the instruments first, because Grid reads their sample volumes, and
 * adds up the pattern counts to size the grid. An Arranger then writes drums, bass, pad, arpeggio
 * and lead into the grid, section by section in playing order, since the pad notes remembered from
 * one bar decide which voices start again in the next. Finally the grid is copied out in blocks of
 * 64 rows, one pattern per order, so order and pattern numbers agree.
 */
#include "composition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "synth.h"

namespace datagen::music {
namespace {

// A row is a sixteenth: four rows make a beat, and four bars fill a 64-row pattern.
constexpr int kRowsPerBar = 16;
// XM effect 8: parameter 0 is far left, 80h the centre and FFh far right.
constexpr uint8_t kSetPanning = 0x08;

enum Semitone { C = 0, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B };
// XM note numbers start at 1 for C-0, so C-4 is 4 * 12 + 0 + 1 = 49 and A-1 is 22. Key-off is 97,
// which leaves octaves 0 to 7 for notes.
constexpr int note(int semitone, int octave) { return octave * 12 + semitone + 1; }

struct Chord {
    int root;                // bass note
    std::array<int, 3> pad;  // close voicing around middle C, moving as little as possible
    std::array<int, 4> arp;  // the pluck's four tones
};

const Chord kAm{note(A, 1), {note(A, 3), note(C, 4), note(E, 4)}, {note(A, 4), note(C, 5), note(E, 5), note(A, 5)}};
const Chord kF{note(F, 1), {note(A, 3), note(C, 4), note(F, 4)}, {note(F, 4), note(A, 4), note(C, 5), note(F, 5)}};
const Chord kC{note(C, 2), {note(G, 3), note(C, 4), note(E, 4)}, {note(G, 4), note(C, 5), note(E, 5), note(G, 5)}};
const Chord kG{note(G, 1), {note(G, 3), note(B, 3), note(D, 4)}, {note(G, 4), note(B, 4), note(D, 5), note(G, 5)}};
const Chord kDm{note(D, 2), {note(A, 3), note(D, 4), note(F, 4)}, {note(A, 4), note(D, 5), note(F, 5), note(A, 5)}};
const Chord kE{note(E, 2), {note(Gs, 3), note(B, 3), note(E, 4)}, {note(E, 4), note(Gs, 4), note(B, 4), note(E, 5)}};

using Progression = std::array<const Chord*, 4>;  // one chord a bar
const Progression kMainChords{&kAm, &kF, &kC, &kG};
const Progression kBreakChords{&kDm, &kAm, &kF, &kE};
const Progression kOutroChords{&kAm, &kF, &kC, &kE};  // ends on the dominant: the loop resolves it

// Within each phrase a tone lasts until the next one starts (in kStatement 0 + 6 = 6, then 6 + 2 =
// 8), and the last ends on row 64, the first row of the following pattern.
struct Tone {
    int row;  // within the pattern
    int note;
    int length;  // in rows
};
using Phrase = std::vector<Tone>;

// The tune of the first main section: a statement and its answer.
const Phrase kStatement{{0, note(E, 5), 6},  {6, note(D, 5), 2},  {8, note(C, 5), 4},  {12, note(D, 5), 2},
                        {14, note(E, 5), 2}, {16, note(F, 5), 6}, {22, note(E, 5), 2}, {24, note(C, 5), 6},
                        {30, note(A, 4), 2}, {32, note(G, 5), 6}, {38, note(E, 5), 2}, {40, note(C, 5), 4},
                        {44, note(E, 5), 2}, {46, note(G, 5), 2}, {48, note(D, 5), 8}, {56, note(B, 4), 4},
                        {60, note(D, 5), 4}};
const Phrase kAnswer{{0, note(E, 5), 4},  {4, note(A, 5), 4},  {8, note(G, 5), 2},  {10, note(E, 5), 2},
                     {12, note(C, 5), 4}, {16, note(F, 5), 4}, {20, note(A, 5), 4}, {24, note(G, 5), 4},
                     {28, note(F, 5), 4}, {32, note(E, 5), 6}, {38, note(D, 5), 2}, {40, note(C, 5), 2},
                     {42, note(D, 5), 2}, {44, note(E, 5), 4}, {48, note(D, 5), 6}, {54, note(E, 5), 2},
                     {56, note(G, 5), 4}, {60, note(B, 5), 4}};
// The answer once more, turning down towards the break's D minor.
const Phrase kAnswerToBreak{{0, note(E, 5), 4},  {4, note(A, 5), 4},  {8, note(G, 5), 2},  {10, note(E, 5), 2},
                            {12, note(C, 5), 4}, {16, note(F, 5), 4}, {20, note(A, 5), 4}, {24, note(G, 5), 4},
                            {28, note(F, 5), 4}, {32, note(E, 5), 6}, {38, note(D, 5), 2}, {40, note(C, 5), 2},
                            {42, note(D, 5), 2}, {44, note(E, 5), 4}, {48, note(D, 5), 8}, {56, note(B, 4), 2},
                            {58, note(C, 5), 2}, {60, note(D, 5), 4}};
// The break's line over D minor, A minor, F and E, ending on the leading note.
const Phrase kBreakLine{{0, note(F, 5), 8},  {8, note(E, 5), 4},  {12, note(D, 5), 4}, {16, note(C, 5), 8},
                        {24, note(E, 5), 8}, {32, note(A, 5), 8}, {40, note(G, 5), 4}, {44, note(F, 5), 4},
                        {48, note(E, 5), 6}, {54, note(D, 5), 2}, {56, note(B, 4), 4}, {60, note(Gs, 4), 4}};
// The second main section climbs higher.
const Phrase kHighStatement{{0, note(A, 5), 4},  {4, note(G, 5), 2},  {6, note(E, 5), 4},  {10, note(C, 5), 2},
                            {12, note(E, 5), 4}, {16, note(F, 5), 4}, {20, note(A, 5), 4}, {24, note(G, 5), 2},
                            {26, note(F, 5), 2}, {28, note(E, 5), 4}, {32, note(E, 5), 4}, {36, note(G, 5), 4},
                            {40, note(C, 6), 6}, {46, note(B, 5), 2}, {48, note(B, 5), 4}, {52, note(A, 5), 2},
                            {54, note(G, 5), 2}, {56, note(D, 5), 8}};
const Phrase kHighAnswer{{0, note(C, 6), 6},  {6, note(B, 5), 2},  {8, note(A, 5), 4},  {12, note(E, 5), 4},
                         {16, note(F, 5), 2}, {18, note(A, 5), 2}, {20, note(C, 6), 4}, {24, note(A, 5), 4},
                         {28, note(F, 5), 4}, {32, note(G, 5), 6}, {38, note(E, 5), 2}, {40, note(G, 5), 4},
                         {44, note(C, 6), 4}, {48, note(B, 5), 6}, {54, note(A, 5), 2}, {56, note(G, 5), 4},
                         {60, note(D, 5), 4}};
// The same as kHighAnswer up to row 48, so a change to the shared part has to be made in both.
const Phrase kHighAnswerToEnd{{0, note(C, 6), 6},  {6, note(B, 5), 2},  {8, note(A, 5), 4},  {12, note(E, 5), 4},
                              {16, note(F, 5), 2}, {18, note(A, 5), 2}, {20, note(C, 6), 4}, {24, note(A, 5), 4},
                              {28, note(F, 5), 4}, {32, note(G, 5), 6}, {38, note(E, 5), 2}, {40, note(G, 5), 4},
                              {44, note(C, 6), 4}, {48, note(D, 6), 8}, {56, note(B, 5), 4}, {60, note(G, 5), 4}};

// The kind, not the name, selects what the accompaniment plays. The two main sections share a kind
// and differ only in phrases and lead volume.
enum class Kind { Intro, Build, Main, Break, Outro };

struct SectionPlan {
    const char* name;
    Kind kind;
    // section() indexes lead by pattern without a range check, so this must not exceed
    // lead.size().
    int patterns;
    Progression chords;
    std::vector<const Phrase*> lead;  // one per pattern, null for none
    int leadVolume;
};

const std::vector<SectionPlan>& plan()
{
    // Chords and phrases are held by pointer and must outlive the table. The counts add up to 15
    // patterns, with sections starting at orders 0, 2, 4, 8, 10 and 14.
    static const std::vector<SectionPlan> kSections{
        {"intro", Kind::Intro, 2, kMainChords, {nullptr, nullptr}, 0},
        {"build", Kind::Build, 2, kMainChords, {nullptr, nullptr}, 0},
        {"main 1", Kind::Main, 4, kMainChords, {&kStatement, &kAnswer, &kStatement, &kAnswerToBreak}, 44},
        {"break", Kind::Break, 2, kBreakChords, {nullptr, &kBreakLine}, 38},
        {"main 2", Kind::Main, 4, kMainChords, {&kHighStatement, &kHighAnswer, &kHighStatement, &kHighAnswerToEnd}, 46},
        {"outro", Kind::Outro, 1, kOutroChords, {nullptr}, 0},
    };
    return kSections;
}
// An index into plan(), so a section inserted ahead of the build moves the loop point unless this
// follows.
constexpr int kRestartSection = 1;  // the loop comes back at the build: the outro's E leads into it

// The whole song as one grid of rows, cut into patterns at the end, so that echoes and
// tails may run across pattern boundaries.
class Grid {
public:
    // Volumes given to play() and volume() are the part's own dynamics, 0..64; they are scaled
    // by the instrument's sample volume, which a volume column would otherwise override.
    Grid(int rows, const std::vector<xm::Instrument>& instruments) : rows_(rows), cells_(size_t(rows) * kChannels)
    {
        // Entry 0 belongs to instrument 1. An instrument without samples makes at(0) throw.
        for (const xm::Instrument& ins : instruments) levels_.push_back(ins.samples.at(0).volume);
    }
    int rows() const { return rows_; }
    // Unchecked: the caller keeps row and channel in range.
    xm::Cell& at(int row, int ch) { return cells_[size_t(row) * kChannels + size_t(ch)]; }

    // Leaves the effect column alone, so pan() may come before or after. It does replace a key-off
    // already in the cell, which together with keyOff() makes back-to-back notes join whichever is
    // written first.
    void play(int row, int ch, int noteNumber, uint8_t instrument, int volume)
    {
        // Rows past the end of the song are dropped, so an echo or a release near the end needs no
        // special case.
        if (row >= rows_) return;
        xm::Cell& c = at(row, ch);
        c.note = uint8_t(noteNumber);
        c.instrument = instrument;
        c.volume = volumeColumn(instrument, volume);
    }
    void pan(int row, int ch, uint8_t position)
    {
        if (row >= rows_) return;
        at(row, ch).effect = kSetPanning;
        at(row, ch).param = position;
    }
    // A key-off never replaces a note: a note that follows at once ends the previous one anyway.
    void keyOff(int row, int ch)
    {
        if (row >= rows_ || at(row, ch).note) return;
        at(row, ch).note = 97;
    }
    // Touches the volume column only, so a note already sounding changes level without a new
    // attack.
    void volume(int row, int ch, uint8_t instrument, int volume)
    {
        if (row >= rows_) return;
        at(row, ch).volume = volumeColumn(instrument, volume);
    }
    // A cell holds one effect, so a second sync on the same row would replace the first. The row
    // must lie inside the grid.
    void sync(int row, uint8_t param)
    {
        at(row, kSyncChannel).effect = kEffectW;
        at(row, kSyncChannel).param = param;
    }

private:
    int rows_;
    std::vector<xm::Cell> cells_;
    std::vector<int> levels_;

    uint8_t volumeColumn(uint8_t instrument, int volume) const
    {
        // Adding 32 rounds to nearest: the lead's sample volume is 49 after the master level, so a
        // part volume of 44 gives (44 * 49 + 32) / 64 = 34. Instrument numbers start at 1; 0 wraps
        // round and at() throws.
        const int scaled = (std::clamp(volume, 0, 64) * levels_.at(instrument - 1u) + 32) / 64;
        // In the XM volume column 10h to 50h set volumes 0 to 64, so 34 is stored as 32h.
        return uint8_t(0x10 + scaled);
    }
};

class Arranger {
public:
    // Keeps a reference only: the grid must outlive the arranger.
    explicit Arranger(Grid& grid) : g_(grid) {}

    void section(const SectionPlan& s, int firstOrder, int number, std::vector<SyncMark>& marks)
    {
        // Section numbers as W parameters: markers the show ignores (it flashes only on 42h).
        addSync(firstOrder * kRowsPerPattern, uint8_t(number), marks);
        for (int p = 0; p < s.patterns; ++p) {
            const int base = (firstOrder + p) * kRowsPerPattern;
            const bool last = p == s.patterns - 1;
            for (int bar = 0; bar < 4; ++bar) {
                const int at = base + bar * kRowsPerBar;
                // Indexed by bar alone, so every pattern of a section runs through the same four
                // chords.
                const Chord& chord = *s.chords[size_t(bar)];
                drums(s.kind, p, bar, last, at, marks);
                bassLine(s.kind, p, bar, at, chord);
                padChord(s.kind, p, bar, at, chord, p == 0 && bar == 0);
                arpeggio(s.kind, p, bar, at, chord);
            }
            if (const Phrase* phrase = s.lead[size_t(p)]) melody(*phrase, base, s.leadVolume);
        }
    }

private:
    Grid& g_;
    // The note each pad voice is holding, kept from bar to bar and across patterns.
    std::array<int, 3> padNotes_{};

    // Writes the effect and its list entry together so that module and list cannot disagree. The
    // row counts from the start of the song: row 260 becomes order 4, row 4, the first flash of
    // the first main section.
    void addSync(int row, uint8_t param, std::vector<SyncMark>& marks)
    {
        g_.sync(row, param);
        marks.push_back({row / kRowsPerPattern, row % kRowsPerPattern, param});
    }

    // A hit on every row of the bar, rising by 3 from 14 to 59.
    void roll(int at)
    {
        for (int r = 0; r < kRowsPerBar; ++r) g_.play(at + r, kSnareChannel, note(C, 4), Snare, 14 + r * 3);
    }

    void drums(Kind kind, int p, int bar, bool lastPattern, int at, std::vector<SyncMark>& marks)
    {
        const bool main = kind == Kind::Main;
        // The break brings the kick back for its last two bars; the outro drops it after its first
        // two.
        const bool kick = main || kind == Kind::Build || (kind == Kind::Break && p == 1 && bar >= 2) ||
                          (kind == Kind::Outro && bar < 2);
        if (kick) {
            for (int r = 0; r < kRowsPerBar; r += 4) g_.play(at + r, kKickChannel, note(C, 4), Kick, 64);
            if (main && bar == 3) g_.play(at + 14, kKickChannel, note(C, 4), Kick, 40);
        }

        // The backbeat; in the main sections every one of these is a border flash.
        const bool backbeat = main || (kind == Kind::Build && p == 1 && bar < 3);
        // The build's last bar is left out because roll() fills the snare channel there. Flashes
        // fall on rows 4 and 12 of a bar, so they never overwrite the section number on row 0.
        if (backbeat)
            for (int r : {4, 12}) {
                g_.play(at + r, kSnareChannel, note(C, 4), Snare, 60);
                if (main) addSync(at + r, kFlashParam, marks);
            }
        // A fill that carries on from the backbeat on row 12, at volumes 22, 30 and 38.
        if (main && lastPattern && bar == 3)
            for (int r : {13, 14, 15}) g_.play(at + r, kSnareChannel, note(C, 4), Snare, 14 + (r - 12) * 8);
        if ((kind == Kind::Build || kind == Kind::Break) && p == 1 && bar == 3) roll(at);

        // Hats: sixteenths with accents on the beat, open hats on the off-beats.
        const bool openHats = main || (kind == Kind::Build && p == 1);
        const bool sixteenths = main || (kind == Kind::Build && p == 1) || (kind == Kind::Break && p == 1 && bar >= 2);
        const bool eighths =
            (kind == Kind::Intro && p == 1) || (kind == Kind::Build && p == 0) || (kind == Kind::Outro && bar < 3);
        for (int r = 0; r < kRowsPerBar; ++r) {
            const bool offBeat = r % 4 == 2;
            // The open hat has its own channel, so skipping the rest keeps a closed hat from
            // sounding on the same row.
            if (openHats && offBeat) {
                g_.play(at + r, kOpenHatChannel, note(C, 4), OpenHat, main ? 52 : 40);
                continue;
            }
            // The middle value is reached only where no open hat takes the off-beat. In the break
            // the three levels drop to 46, 34 and 20.
            const int accent = r % 4 == 0 ? 56 : offBeat ? 44 : 30;
            if (sixteenths)
                g_.play(at + r, kHatChannel, note(C, 4), ClosedHat, kind == Kind::Break ? accent - 10 : accent);
            else if (eighths && offBeat)
                g_.play(at + r, kHatChannel, note(C, 4), ClosedHat, kind == Kind::Intro ? 30 : 44);
        }
        const bool crash = bar == 0 && p == 0 && (main || kind == Kind::Break || kind == Kind::Outro);
        // The crash borrows the open hat's channel. In a main section the open hat on row 2 cuts
        // it off, while in the break and outro nothing else plays there and it can ring.
        if (crash) g_.play(at, kOpenHatChannel, note(C, 4), Crash, 52);
    }

    void bassLine(Kind kind, int p, int bar, int at, const Chord& chord)
    {
        // One root note for the bar, released two rows before the bar line.
        auto hold = [&](int volume) {
            g_.play(at, kBassChannel, chord.root, Bass, volume);
            g_.keyOff(at + 14, kBassChannel);
        };
        auto groove = [&](int volume) {
            // Pumping sixteenths with octave jumps and the fifth at the end of the bar.
            static constexpr std::array<std::pair<int, int>, 7> kSteps{
                {{0, 0}, {3, 0}, {6, 12}, {8, 0}, {10, 12}, {11, 0}, {14, 7}}};
            for (auto [row, interval] : kSteps) {
                // Steps on a beat, rows 0 and 8, get the full volume and the others 8 less: 58 and
                // 50 in a main section.
                g_.play(at + row, kBassChannel, chord.root + interval, Bass, row % 4 == 0 ? volume : volume - 8);
                g_.keyOff(at + row + 2, kBassChannel);
            }
        };
        switch (kind) {
        case Kind::Intro:
            if (p == 1) hold(40);
            break;
        case Kind::Build:
            // Roots on the off-beats only, between the kicks. The last release falls on the first
            // row of the next bar.
            if (p == 0)
                for (int r = 2; r < kRowsPerBar; r += 4) {
                    g_.play(at + r, kBassChannel, chord.root, Bass, 52);
                    g_.keyOff(at + r + 2, kBassChannel);
                }
            else
                groove(56);
            break;
        case Kind::Main: groove(58); break;
        case Kind::Break:
            if (p == 1 && bar >= 2)
                groove(52);
            else
                hold(46);
            break;
        case Kind::Outro: hold(46); break;
        }
    }

    void padChord(Kind kind, int p, int bar, int at, const Chord& chord, bool sectionStart)
    {
        int volume = 40;
        switch (kind) {
        // Swells through 22, 30, 38 and 46 in the first pattern, then stays at 50.
        case Kind::Intro: volume = p == 0 ? 22 + bar * 8 : 50; break;
        case Kind::Build: volume = 44; break;
        case Kind::Main: volume = 40; break;
        case Kind::Break: volume = 52; break;
        case Kind::Outro: volume = 46 - bar * 6; break;
        }
        static constexpr std::array<uint8_t, 3> kPans{0x50, 0x80, 0xB0};
        for (size_t v = 0; v < 3; ++v) {
            const int ch = kPadChannel + int(v);
            // Held tones carry over the bar line; only moving voices start again.
            if (sectionStart || padNotes_[v] != chord.pad[v]) {
                // From A minor to F only the top voice moves, E-4 to F-4, so the other two sound
                // on without a new attack. A section start strikes all three again.
                g_.play(at, ch, chord.pad[v], Pad, volume);
                g_.pan(at, ch, kPans[v]);
                padNotes_[v] = chord.pad[v];
            } else {
                g_.volume(at, ch, Pad, volume);
            }
            // Under a four-to-the-floor kick the pad ducks and swells back on every beat.
            if (kind == Kind::Main || (kind == Kind::Build && p == 1))
                for (int beat = 0; beat < kRowsPerBar; beat += 4) {
                    // The bar's first row keeps the level set above. In a main section, at 40, the
                    // later beats run 25, 32, 40 over three rows.
                    if (beat > 0) g_.volume(at + beat, ch, Pad, volume * 5 / 8);
                    g_.volume(at + beat + 1, ch, Pad, volume * 13 / 16);
                    g_.volume(at + beat + 2, ch, Pad, volume);
                }
        }
    }

    void arpeggio(Kind kind, int p, int bar, int at, const Chord& chord)
    {
        // Indexed by row, not by note count, so a wider step skips entries: every fourth row reads
        // tones 0, 2, 0, 3, which over A minor are A-4, E-5, A-4, A-5.
        static constexpr std::array<int, 16> kOrder{0, 1, 2, 3, 2, 1, 2, 3, 0, 1, 2, 3, 3, 2, 1, 2};
        int volume = 0;
        int step = 1;  // rows between notes
        switch (kind) {
        case Kind::Intro:
            // Quarter notes creep in under the intro's second half, then eighths.
            if (p == 0 && bar < 2) return;
            volume = p == 0 ? 16 + (bar - 2) * 6 : 28;
            step = p == 0 ? 4 : 2;
            break;
        case Kind::Build: volume = p == 0 ? 28 : 34; break;
        case Kind::Main: volume = 32; break;
        case Kind::Break: volume = 40; break;
        case Kind::Outro:
            volume = 36 - bar * 6;
            step = bar < 2 ? 1 : 2;
            break;
        }
        // No key-offs are written: each new note replaces the last one on the channel. Notes on a
        // beat are 6 louder.
        for (int r = 0; r < kRowsPerBar; r += step)
            g_.play(at + r, kPluckChannel, chord.arp[size_t(kOrder[size_t(r)])], Pluck,
                    r % 4 == 0 ? volume + 6 : volume);
    }

    // The lead, and its echo a dotted eighth later on the other side at a third of the level.
    void melody(const Phrase& phrase, int base, int volume)
    {
        for (const Tone& t : phrase) {
            // Both voices share this code, so the echo keeps the lead's note lengths. A lead
            // volume of 44 gives an echo of 44 / 3 = 14, panned right while the lead sits slightly
            // left of centre.
            for (auto [ch, delay, level, position] : {std::tuple{kLeadChannel, 0, volume, uint8_t(0x68)},
                                                      std::tuple{kEchoChannel, 3, volume / 3, uint8_t(0xC0)}}) {
                g_.play(base + t.row + delay, ch, t.note, Lead, level);
                g_.pan(base + t.row + delay, ch, position);
                // Where another tone starts on this row the note wins. After a phrase with no
                // successor, as going into the break, the release stands in the next pattern: row
                // 0 for the lead, row 3 for the echo.
                g_.keyOff(base + t.row + delay + t.length, ch);
            }
        }
    }
};

}  // namespace

Composition compose()
{
    Composition song;
    xm::Module& m = song.module;
    m.name = "veriviva";
    m.channels = kChannels;
    m.speed = 6;
    m.bpm = 128;
    m.instruments = makeInstruments();

    int orders = 0;
    for (const SectionPlan& s : plan()) {
        // Filled in plan() order, because the arranging loop below uses one index for both lists.
        song.sections.push_back({s.name, orders, s.patterns});
        orders += s.patterns;
    }
    Grid grid(orders * kRowsPerPattern, m.instruments);
    Arranger arranger(grid);
    for (size_t i = 0; i < plan().size(); ++i)
        arranger.section(plan()[i], song.sections[i].firstOrder, int(i) + 1, song.syncMarks);

    // Repeated music is not shared between patterns, since tails from the previous pattern can
    // make their opening rows differ. The order number must fit in a byte.
    for (int o = 0; o < orders; ++o) {
        xm::Pattern pat(kRowsPerPattern, kChannels);
        for (int r = 0; r < kRowsPerPattern; ++r)
            for (int ch = 0; ch < kChannels; ++ch) pat.at(r, ch) = grid.at(o * kRowsPerPattern + r, ch);
        m.patterns.push_back(std::move(pat));
        m.orders.push_back(uint8_t(o));
    }
    // Order 2, the build's first pattern.
    m.restartPosition = uint16_t(song.sections[kRestartSection].firstOrder);
    // Keeps the list in playing order whatever order the parts were written in.
    std::sort(song.syncMarks.begin(), song.syncMarks.end(), [](const SyncMark& a, const SyncMark& b) {
        return a.order != b.order ? a.order < b.order : a.row < b.row;
    });
    return song;
}

// Counts straight through the order table and takes no account of the loop. It relies on every
// pattern having 64 rows.
double secondsAt(const xm::Module& module, int order, int row)
{
    // The song never changes speed or tempo, so every row lasts the same.
    const double rowSeconds = module.speed * 2.5 / module.bpm;
    // At speed 6 and tempo 128 a row lasts 6 * 2.5 / 128 = 0.1171875 s and a pattern 7.5 s, so
    // order 4, row 0 is at 30 s.
    return (order * kRowsPerPattern + row) * rowSeconds;
}

}  // namespace datagen::music
