// The generated module: its shape, its sync marks read back from the file's own bytes, its
// samples, and what three independent players make of it.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "music/composition.h"
#include "music/music.h"
#include "music/synth.h"

namespace {

using datagen::music::Composition;
using datagen::music::SyncMark;

// The piece is composed on first use and kept for the whole run, so references taken from it, such
// as those sectionOf() returns, stay valid between tests.
const Composition& song()
{
    static const Composition kSong = datagen::music::compose();
    return kSong;
}

// The module as the show will read it, written by the generator's own entry point into a
// folder of this test run's own.
class ModuleFolder {
public:
    // The process id in the name keeps two runs at the same time out of each other's folder. The
    // folder has to exist before the generator writes into it.
    ModuleFolder() : dir_(std::filesystem::temp_directory_path() / ("vexaline-music-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(dir_);
        datagen::writeMusicData(dir_);
    }
    // Passing an error_code picks the remove_all that reports failure instead of throwing. A throw
    // out of a destructor would end the whole test program.
    ~ModuleFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::filesystem::path file() const { return dir_ / "veriviva.xm"; }

private:
    std::filesystem::path dir_;
};

const std::filesystem::path& moduleFile()
{
    // Being static, the folder lasts until the program exits, so a test can also put its own
    // output beside the module. The path is taken from the folder and therefore has to be declared
    // after it.
    static const ModuleFolder kFolder;
    static const std::filesystem::path kFile = kFolder.file();
    return kFile;
}

// A file that cannot be opened gives an empty vector rather than an error. XmReader then throws on
// its first header read, because it goes through at().
std::vector<uint8_t> readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Asks for the time of row 0 in the order just past the last one, which is the moment the last
// pattern ends.
double songSeconds()
{
    const xm::Module& m = song().module;
    return datagen::music::secondsAt(m, int(m.orders.size()), 0);
}

// --- A reader of XM pattern data written from the format, not from our writer. ---

struct FileCell {
    int order, row, channel;
    xm::Cell cell;
};

class XmReader {
public:
    explicit XmReader(std::vector<uint8_t> bytes) : b_(std::move(bytes)) {}

    // Patterns are decoded once each and then laid out along the order list, so a pattern played
    // at two orders gives its cells twice, each time with that order's number. Empty cells are
    // included. The result runs by order, then row, then channel.
    std::vector<FileCell> cellsInPlayingOrder()
    {
        // The stored header size counts from offset 60, where the field itself stands, so a size
        // of 276 puts the first pattern at byte 336.
        const uint32_t headerSize = u32(60);
        const int songLength = u16(64), channels = u16(68), patterns = u16(70);
        size_t at = 60 + headerSize;
        std::vector<std::vector<std::vector<xm::Cell>>> decoded;  // pattern, row, channel
        for (int p = 0; p < patterns; ++p) {
            // A pattern header holds its own length in four bytes, a packing type in one, the row
            // count at offset 5 and the packed size at offset 7. Skipping by the stored length
            // finds the cell data.
            const uint32_t length = u32(at);
            const int rows = u16(at + 5);
            const size_t packedSize = u16(at + 7);
            size_t pos = at + length;
            const size_t end = pos + packedSize;
            // The limit is this pattern's packed size, not the end of the file. Otherwise a
            // pattern that is too short would quietly borrow bytes from the next one.
            auto next = [&] { return pos < end ? b_.at(pos++) : throw std::out_of_range("pattern overrun"); };
            auto grid = std::vector<std::vector<xm::Cell>>(size_t(rows), std::vector<xm::Cell>(size_t(channels)));
            // A packed size of zero is how XM stores a wholly empty pattern. Its cells keep their
            // defaults and nothing is read.
            for (int r = 0; r < rows && packedSize; ++r)
                for (int ch = 0; ch < channels; ++ch) {
                    xm::Cell& c = grid[size_t(r)][size_t(ch)];
                    const uint8_t first = next();
                    // With the top bit set, the byte is a mask and its low five bits tell which
                    // fields follow. For example 98h, 20h, 42h has bits 3 and 4 set, which gives
                    // effect 20h with parameter 42h, while 80h alone is an empty cell.
                    if (first & 0x80) {
                        if (first & 0x01) c.note = next();
                        if (first & 0x02) c.instrument = next();
                        if (first & 0x04) c.volume = next();
                        if (first & 0x08) c.effect = next();
                        if (first & 0x10) c.param = next();
                    } else {
                        // Without the top bit the byte is already the note, and the other four
                        // fields follow in full. Braces guarantee that the next() calls run from
                        // left to right, which the arguments of an ordinary call would not.
                        c = {first, next(), next(), next(), next()};
                    }
                }
            EXPECT_EQ(pos, end) << "pattern " << p << " has bytes left over";
            decoded.push_back(std::move(grid));
            // Moves on by the declared size, so a badly decoded pattern does not shift the start
            // of those after it.
            at = end;
        }
        std::vector<FileCell> cells;
        for (int o = 0; o < songLength; ++o) {
            // The order table starts at offset 80 with one byte per order. An entry naming a
            // pattern that is not in the file makes decoded.at() throw.
            const auto& grid = decoded.at(b_.at(80 + size_t(o)));
            for (size_t r = 0; r < grid.size(); ++r)
                for (size_t ch = 0; ch < grid[r].size(); ++ch) cells.push_back({o, int(r), int(ch), grid[r][ch]});
        }
        return cells;
    }
    int channels() const { return u16(68); }
    int restart() const { return u16(66); }

private:
    std::vector<uint8_t> b_;
    // XM numbers are little-endian: the bytes 14h 01h give 0114h, or 276. A read past the end of
    // the file throws.
    uint16_t u16(size_t at) const { return uint16_t(b_.at(at) | b_.at(at + 1) << 8); }
    uint32_t u32(size_t at) const { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; }
};

const std::vector<FileCell>& fileCells()
{
    static const std::vector<FileCell> kCells = XmReader(readFile(moduleFile())).cellsInPlayingOrder();
    return kCells;
}

// Each section covers orders from firstOrder up to, but not including, firstOrder + orderCount:
// one starting at 4 with 8 orders holds 4 to 11.
const datagen::music::Section& sectionOf(int order)
{
    for (const auto& s : song().sections)
        if (order >= s.firstOrder && order < s.firstOrder + s.orderCount) return s;
    throw std::out_of_range("order outside every section");
}

// --- The piece as a whole ---

TEST(Music, SameBytesOnEveryRun)
{
    const std::vector<uint8_t> file = readFile(moduleFile());
    // A second composition in the same process must give the same bytes too, which it would not if
    // the generator carried state from one call to the next.
    EXPECT_EQ(file, xm::encode(datagen::music::compose().module));
    EXPECT_EQ(file, xm::encode(song().module));
}

TEST(Music, ShapeOfThePiece)
{
    const xm::Module& m = song().module;
    EXPECT_GE(m.channels, 8);
    // An XM tick lasts 2.5 / bpm seconds and a row lasts `speed` ticks, so four rows take 10 *
    // speed / bpm seconds. At speed 6 the result is the module's own bpm; at speed 3 it is twice
    // that.
    const double bpm = m.bpm * 6.0 / m.speed;  // beats of four rows
    EXPECT_GE(bpm, 120.0);
    EXPECT_LE(bpm, 140.0);
    EXPECT_TRUE(m.linearFrequencies);
    EXPECT_GE(songSeconds(), 100.0);
    EXPECT_LE(songSeconds(), 125.0);

    std::vector<std::string> names;
    int next = 0;
    for (const auto& s : song().sections) {
        names.push_back(s.name);
        // `next` is where the previous section ended, so a gap or an overlap between sections
        // fails here. After the loop it must equal the number of orders.
        EXPECT_EQ(s.firstOrder, next) << s.name;
        next += s.orderCount;
    }
    EXPECT_EQ(next, int(m.orders.size()));
    EXPECT_EQ(names, (std::vector<std::string>{"intro", "build", "main 1", "break", "main 2", "outro"}));
    // Looping comes back at the build, not at the quiet intro.
    EXPECT_EQ(m.restartPosition, song().sections[1].firstOrder);
    EXPECT_EQ(XmReader(readFile(moduleFile())).restart(), m.restartPosition);
}

TEST(Music, InstrumentsAreShapedAndSeamless)
{
    const auto& instruments = song().module.instruments;
    ASSERT_EQ(instruments.size(), size_t(datagen::music::kInstrumentCount));
    for (const xm::Instrument& ins : instruments) {
        SCOPED_TRACE(ins.name);
        EXPECT_GE(ins.volumeEnvelope.points.size(), 3u) << "every note needs an envelope";
        // This check and the size check below are fatal because the code after them indexes
        // samples[0] and calls d.back().
        ASSERT_EQ(ins.samples.size(), 1u);
        const xm::Sample& s = ins.samples[0];
        const auto& d = s.data;
        ASSERT_GT(d.size(), 1000u);
        int maxStep = 0;
        // The subtraction is done in int, so even a jump from -32768 to 32767 is measured
        // correctly as 65535.
        for (size_t i = 1; i < d.size(); ++i) maxStep = std::max(maxStep, std::abs(d[i] - d[i - 1]));
        if (s.loop == xm::LoopType::None) {
            // A one-shot must fade out, not stop on a step.
            EXPECT_LE(std::abs(d.back()), 64);
        } else {
            // Wrapping from the loop's end to its start must be no bigger a step than the
            // waveform takes anyway.
            ASSERT_EQ(s.loop, xm::LoopType::Forward);
            // `last` is the final frame inside the loop: start 200 and length 600 give 799. Only
            // steps within the loop count towards loopStep, so a sharp attack before it cannot
            // excuse a click at the wrap.
            const size_t first = s.loopStart, last = s.loopStart + s.loopLength - 1;
            int loopStep = 0;
            for (size_t i = first + 1; i <= last; ++i) loopStep = std::max(loopStep, std::abs(d[i] - d[i - 1]));
            EXPECT_LE(std::abs(d[first] - d[last]), loopStep);
            if (first > 0) {
                EXPECT_LE(std::abs(d[first] - d[first - 1]), maxStep);
            }
        }
    }
}

// --- The sync marks, found in the file's bytes ---

TEST(Music, SyncMarksInTheFileAreTheComposersAndOnlyOnTheSyncChannel)
{
    std::vector<SyncMark> found;
    for (const FileCell& c : fileCells()) {
        // Every channel is searched, so a W outside the sync channel fails here and also ends up
        // in `found`.
        if (c.cell.effect == datagen::music::kEffectW) {
            EXPECT_EQ(c.channel, datagen::music::kSyncChannel) << "W at order " << c.order << " row " << c.row;
            found.push_back({c.order, c.row, c.cell.param});
        }
        if (c.channel == datagen::music::kSyncChannel) {
            EXPECT_EQ(c.cell.note, 0) << "note on the sync channel at order " << c.order << " row " << c.row;
            EXPECT_EQ(c.cell.instrument, 0);
            EXPECT_EQ(c.cell.volume, 0);
        }
    }
    // Equality covers the sequence as well. The cells come by order and then row, so the
    // composer's list has to be sorted the same way.
    EXPECT_EQ(found, song().syncMarks);
    const auto others = std::count_if(found.begin(), found.end(), [](const SyncMark& m) { return m.param != 0x42; });
    EXPECT_GE(others, 3) << "a few W with other parameters, which must flash nothing";
}

TEST(Music, BorderFlashesOnEveryBackbeatSnareOfTheMainSections)
{
    std::map<std::pair<int, int>, bool> snareAt;  // (order, row) -> snare struck
    std::map<std::pair<int, int>, bool> flashAt;
    for (const FileCell& c : fileCells()) {
        // Notes 1 to 96 are pitches and 97 is key off, which strikes nothing.
        if (c.channel == datagen::music::kSnareChannel && c.cell.note && c.cell.note < 97)
            snareAt[{c.order, c.row}] = true;
        if (c.channel == datagen::music::kSyncChannel && c.cell.effect == datagen::music::kEffectW &&
            c.cell.param == 0x42)
            flashAt[{c.order, c.row}] = true;
    }
    std::map<std::string, int> flashesPerSection;
    // Every flash needs a snare under it, but a snare may come without a flash, so fills are
    // allowed.
    for (const auto& [where, _] : flashAt) {
        EXPECT_TRUE(snareAt.count(where))
            << "flash without a snare at order " << where.first << " row " << where.second;
        flashesPerSection[sectionOf(where.first).name]++;
    }
    // Each main section flashes on beats two and four of every bar, and with an even count
    // hands the border back in the colour it found it.
    for (const auto& s : song().sections) {
        // rfind with position 0 can only match at the start of the name, so this is true for "main
        // 1" and "main 2" alone.
        const bool main = s.name.rfind("main", 0) == 0;
        // Each order counts as four bars of two flashes, so 8 orders need 64. The exact total
        // rules out extra flashes, while the loop below proves that each backbeat has one. A
        // section without flashes reads as zero because operator[] creates the entry.
        EXPECT_EQ(flashesPerSection[s.name], main ? s.orderCount * 4 * 2 : 0) << s.name;
        if (!main) continue;
        for (int o = s.firstOrder; o < s.firstOrder + s.orderCount; ++o)
            for (int row = 4; row < datagen::music::kRowsPerPattern; row += 8)
                EXPECT_TRUE(flashAt.count({o, row})) << "no flash on the backbeat at order " << o << " row " << row;
    }
}

// --- Players ---

std::string run(const std::string& command)
{
    std::string out;
    // The command goes through the shell with stderr joined to stdout, so warnings land in the
    // text that callers search. The exit status is dropped: callers judge by output alone, and a
    // pipe that cannot be opened gives an empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 4096> buf{};
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe.get())) out.append(buf.data(), n);
    return out;
}

std::string program(const char* path, const char* name)
{
    const std::string p = path;
    // CMake's find_program leaves a value ending in NOTFOUND when it finds nothing. The failure
    // recorded here does not stop the test, so callers check HasFailure() before they use the
    // path.
    if (p.empty() || p.find("NOTFOUND") != std::string::npos || !std::filesystem::exists(p))
        ADD_FAILURE() << name << " is not installed; this check needs it (Debian package " << name << ")";
    return p;
}

std::string quoted(const std::filesystem::path& p) { return std::string("'").append(p.string()).append("'"); }

void expectNoComplaint(const std::string& output, const char* player)
{
    std::string lower = output;
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for bytes above 7Fh.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word : {"warn", "error", "unrecognized", "unknown", "invalid", "corrupt", "truncat"})
        EXPECT_EQ(lower.find(word), std::string::npos) << player << " said:\n" << output;
}

// "field ...: value" as the players print it: the rest of the line after the colon.
std::string field(const std::string& output, const std::string& name)
{
    // The name may first turn up inside other text, so each hit is tried until one is followed by
    // blanks or dots and then a colon. "Duration.....: 1min45s" gives "1min45s".
    for (size_t at = output.find(name); at != std::string::npos; at = output.find(name, at + 1)) {
        size_t i = at + name.size();
        while (i < output.size() && (output[i] == ' ' || output[i] == '.')) ++i;
        if (i >= output.size() || output[i] != ':') continue;
        ++i;
        while (i < output.size() && output[i] == ' ') ++i;
        // On a last line without a newline, find returns npos. The count is then huge and substr
        // cuts it at the end of the text.
        return output.substr(i, output.find('\n', i) - i);
    }
    return {};
}

// The number after `name` and at least one blank at the start of a line, as sox prints its
// statistics ("name   value", no colon); NaN when there is none.
double lineNumber(const std::string& output, const std::string& name)
{
    for (size_t at = output.find(name); at != std::string::npos; at = output.find(name, at + 1)) {
        const size_t after = at + name.size();
        // The name must begin a line and be followed by a blank, so it cannot match in the middle
        // of a longer label.
        if ((at > 0 && output[at - 1] != '\n') || after >= output.size() || output[after] != ' ') continue;
        const char* start = output.c_str() + after;
        char* end = nullptr;
        const double value = std::strtod(start, &end);
        if (end != start) return value;
    }
    // NaN fails every comparison used on it, so a statistic that sox did not print cannot pass by
    // accident.
    return NAN;
}

// The whole song through libxmp, as the show plays it, once as written and once with the
// sync channel muted.
struct Rendering {
    // Left and right samples alternate, so the number of frames is half the size.
    std::vector<int16_t> pcm;
    double seconds = 0.0;  // libxmp's own idea of the length
};

Rendering renderWithLibxmp(bool muteSyncChannel)
{
    const std::vector<uint8_t> bytes = readFile(moduleFile());
    Rendering r;
    xmp_context ctx = xmp_create_context();
    // A refused module leaves only the context to free. The caller gets an empty rendering, with
    // the failure already recorded.
    if (xmp_load_module_from_memory(ctx, bytes.data(), long(bytes.size())) != 0) {
        xmp_free_context(ctx);
        ADD_FAILURE() << "libxmp refused the module";
        return r;
    }
    xmp_module_info info{};
    xmp_get_module_info(ctx, &info);
    EXPECT_EQ(info.mod->chn, datagen::music::kChannels);
    EXPECT_EQ(info.mod->len, int(song().module.orders.size()));
    EXPECT_EQ(info.mod->ins, datagen::music::kInstrumentCount);
    EXPECT_EQ(info.mod->smp, datagen::music::kInstrumentCount);
    // Format 0 means signed 16-bit stereo, which the cast and the length sums rely on. The rate
    // must match the 22050 used in the test below.
    xmp_start_player(ctx, 22050, 0);
    // Muting acts on the player's channels, so it has to come after the player is started.
    if (muteSyncChannel) xmp_channel_mute(ctx, datagen::music::kSyncChannel, 1);
    xmp_frame_info frame{};
    for (;;) {
        if (xmp_play_frame(ctx) != 0) break;
        xmp_get_frame_info(ctx, &frame);
        // The count rises once the song has wrapped to its restart position. That frame is left
        // out, so the PCM holds exactly one pass; without this test the loop would go on playing.
        if (frame.loop_count > 0) break;
        const auto* pcm = static_cast<const int16_t*>(frame.buffer);
        // buffer_size is in bytes, so half of it is the number of 16-bit samples.
        r.pcm.insert(r.pcm.end(), pcm, pcm + frame.buffer_size / 2);
    }
    r.seconds = frame.total_time / 1000.0;
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return r;
}

TEST(MusicPlayers, LibxmpPlaysItToTheEndAndTheSyncChannelIsSilent)
{
    const Rendering full = renderWithLibxmp(false);
    ASSERT_FALSE(full.pcm.empty());
    EXPECT_NEAR(full.seconds, songSeconds(), 0.5);
    // Measures the length from the samples themselves, independently of what libxmp reports: 105
    // seconds would be 4,630,500 values, two per frame.
    EXPECT_NEAR(double(full.pcm.size()) / 2 / 22050, songSeconds(), 0.5);
    // libxmp plays W as an arpeggio of the note on its channel; with no note there, muting the
    // channel must change nothing at all.
    const Rendering muted = renderWithLibxmp(true);
    EXPECT_TRUE(full.pcm == muted.pcm) << "the sync channel makes a sound";
}

TEST(MusicPlayers, XmpAndOpenmptLoadItWithoutComplaintAndAgreeOnItsLength)
{
    const std::string xmp = program(XMP_PROGRAM, "xmp");
    const std::string openmpt = program(OPENMPT123_PROGRAM, "openmpt123");
    // Stops before a shell command is built from a path that does not exist.
    if (HasFailure()) return;
    const double expected = songSeconds();

    // --norc keeps a user's own xmp settings from changing the output, and --load-only makes it
    // stop after printing the module's details.
    const std::string x = run(xmp + " --norc --load-only " + quoted(moduleFile()));
    expectNoComplaint(x, "xmp");
    EXPECT_EQ(field(x, "Channels"), "12 [ 8 8 8 8 8 8 8 8 8 8 8 8 ]") << x;
    EXPECT_EQ(field(x, "Instruments"), "9") << x;
    EXPECT_EQ(field(x, "Samples"), "9") << x;
    EXPECT_EQ(field(x, "Module length"), std::to_string(song().module.orders.size()) + " patterns") << x;
    int minutes = 0, seconds = 0, used = 0;
    const std::string xmpDuration = field(x, "Duration");
    // %n stores how many characters were read and is not counted in the result, hence 2. "1min45s"
    // gives 1, 45 and 7. If the final "s" were missing, sscanf would still return 2 but leave
    // `used` at 0, which the next check catches.
    ASSERT_EQ(std::sscanf(xmpDuration.c_str(), "%dmin%ds%n", &minutes, &seconds, &used), 2) << x;
    ASSERT_EQ(size_t(used), xmpDuration.size()) << x;
    EXPECT_NEAR(minutes * 60 + seconds, expected, 1.0);

    const std::string o = run(openmpt + " --info " + quoted(moduleFile()));
    expectNoComplaint(o, "openmpt123");
    EXPECT_EQ(field(o, "Type"), "xm (FastTracker 2 v1.04)") << o;
    EXPECT_EQ(field(o, "Channels"), "12") << o;
    EXPECT_EQ(field(o, "Orders"), std::to_string(song().module.orders.size())) << o;
    EXPECT_EQ(field(o, "Patterns"), std::to_string(song().module.patterns.size())) << o;
    EXPECT_EQ(field(o, "Instruments"), "9") << o;
    EXPECT_EQ(field(o, "Samples"), "9") << o;
    const std::string mptDuration = field(o, "Duration");
    double mptSeconds = 0;
    used = 0;
    // The same check for the form minutes:seconds with decimals: "01:45.5" is read as 1 and 45.5.
    ASSERT_EQ(std::sscanf(mptDuration.c_str(), "%d:%lf%n", &minutes, &mptSeconds, &used), 2) << o;
    ASSERT_EQ(size_t(used), mptDuration.size()) << o;
    EXPECT_NEAR(minutes * 60 + mptSeconds, expected, 1.0);
}

TEST(MusicPlayers, RenderingNeverClipsAndNeverFallsSilent)
{
    const std::string xmp = program(XMP_PROGRAM, "xmp");
    const std::string sox = program(SOX_PROGRAM, "sox");
    if (HasFailure()) return;
    // The file lies in the module's temporary folder, so it is cleaned up at exit even when an
    // assertion ends this test early.
    const auto wav = moduleFile().parent_path() / "render.wav";
    const std::string rendered = run(xmp + " --norc --nocmd -q -o " + quoted(wav) + " " + quoted(moduleFile()));
    ASSERT_TRUE(std::filesystem::exists(wav)) << rendered;

    // RMS Tr is the quietest one-second window: no gap in the music may be that quiet.
    const std::string stats = run(sox + " " + quoted(wav) + " -n remix 1,2 stats -w 1");
    // sox prints its statistics on stderr, which run() captures. The remix to one channel leaves a
    // single column of values, so the first number after a label is the one wanted.
    auto number = [&](const std::string& name) { return lineNumber(stats, name); };
    EXPECT_NEAR(number("Length s"), songSeconds(), 1.0) << stats;
    // Levels are relative to full scale: -1 dB is about 0.89 of it, and the -45 dB below is about
    // 0.006.
    EXPECT_LT(number("Pk lev dB"), -1.0) << "the mix has no headroom\n" << stats;
    EXPECT_EQ(number("Flat factor"), 0.0) << "flat tops: the mix clips\n" << stats;
    EXPECT_GT(number("RMS Tr dB"), -45.0) << "a second of near silence\n" << stats;
    EXPECT_GT(number("RMS lev dB"), -24.0) << "far too quiet overall\n" << stats;
    std::filesystem::remove(wav);
}

}  // namespace
