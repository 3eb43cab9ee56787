// vexaline-capture: the show on the headless machine, as fast as the processor allows, with
// a frame trace and chosen frames as PNG pictures.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frame_list.h"
#include "headless_host.h"
#include "pc/machine.h"
#include "pc/picture.h"
#include "png_writer.h"
#include "program.h"

namespace {

constexpr const char* kProgram = "vexaline-capture";

constexpr const char* kUsage =
    "usage: vexaline-capture [options]\n"
    "Runs the show without a window, as fast as it can go, from a folder holding data/.\n"
    "\n"
    "  --trace FILE         write one CSV line per display frame:\n"
    "                       frame,time_us,mode,scene,picture_fnv1a64,border\n"
    "  --png DIR            write the frames chosen by --frames as DIR/frame-NNNNNN.png\n"
    "  --frames LIST        display frames for --png, e.g. 1,500,1000-1010\n"
    "  --key-at N[:KEY]     press a key just after display frame N (repeatable); KEY is\n"
    "                       space (the default), esc, enter, up, f1 or one character\n"
    "  --unthrottled        drop the period PC's pacing (frame copies and key tests cost nothing)\n"
    "  --retrace-unmeasurable  a multitasking host: the display period cannot be measured\n"
    "  --no-sound-device    a machine on which sound detection finds nothing at all, not even\n"
    "                       the offline recorder or the silent device\n"
    "  --help               this text\n"
    "\n"
    "With no output option it runs the whole show and prints one summary line on standard error.\n"
    "The exit status is the show's.\n";

// The capture's sound card: the mixed music goes nowhere yet, but it is mixed in full.
class OfflineCard : public pc::SoundCard {
public:
    OfflineCard()
    {
        info_.description = "Offline recorder (no audio output)";
        info_.cardType = 1;
        info_.cardNames = {"Offline 16-bit stereo mixer"};
    }
    const pc::SoundCardInfo& info() const override { return info_; }
    void play(pc::Time, const int16_t*, size_t count, int) override { frames += count; }
    uint64_t frames = 0;

private:
    pc::SoundCardInfo info_;
};

std::optional<pc::Key> parseKey(std::string_view name)
{
    if (name == "space") return pc::keys::kSpace;
    if (name == "esc") return pc::keys::kEscape;
    if (name == "enter") return pc::keys::kEnter;
    if (name == "up") return pc::keys::kUp;
    if (name == "f1") return pc::keys::kF1;
    if (name.size() == 1 && name[0] > ' ' && name[0] < 127) return pc::Key{0, uint8_t(name[0])};
    return std::nullopt;
}

const char* modeName(uint16_t mode)
{
    switch (mode) {
    case 0x03: return "03h";
    case 0x13: return "13h";
    default: return "111h";
    }
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string tracePath, pngDir, framesText;
    pc::MachineConfig config;
    host::HeadlessHost headless;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--trace") {
            if (!value(tracePath)) return fail("--trace needs a file name");
        } else if (arg == "--png") {
            if (!value(pngDir)) return fail("--png needs a folder");
        } else if (arg == "--frames") {
            if (!value(framesText)) return fail("--frames needs a list such as 1,500,1000-1010");
        } else if (arg == "--key-at") {
            std::string spec;
            if (!value(spec)) return fail("--key-at needs a display frame number");
            const size_t colon = spec.find(':');
            const auto frame = host::FrameList::parse(spec.substr(0, colon));
            const auto key = colon == std::string::npos ? std::optional(pc::keys::kSpace) : parseKey(spec.substr(colon + 1));
            if (!frame || spec.substr(0, colon).find_first_of(",-") != std::string::npos)
                return fail("--key-at: '" + spec + "' is not a display frame number");
            if (!key) return fail("--key-at: unknown key in '" + spec + "'");
            headless.pressAt(frame->last(), *key);
        } else if (arg == "--unthrottled") {
            config.unthrottled = true;
        } else if (arg == "--retrace-unmeasurable") {
            config.timeSlicedHost = true;
        } else if (arg == "--no-sound-device") {
            config.silentSoundDevice = false;
        } else {
            return fail("unknown option '" + std::string(arg) + "' (see --help)");
        }
    }
    std::optional<host::FrameList> frames;
    if (!framesText.empty()) {
        frames = host::FrameList::parse(framesText);
        if (!frames) return fail("--frames: '" + framesText + "' is not a list such as 1,500,1000-1010");
    }
    if (!pngDir.empty() && !frames) return fail("--png needs --frames");
    if (frames && pngDir.empty()) return fail("--frames goes with --png");

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> trace(nullptr, std::fclose);
    if (!tracePath.empty()) {
        trace.reset(std::fopen(tracePath.c_str(), "w"));
        if (!trace) return fail("cannot write " + tracePath + ": " + std::strerror(errno));
        std::fputs("frame,time_us,mode,scene,picture_fnv1a64,border\n", trace.get());
    }
    if (!pngDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(pngDir, ec);
        if (ec) return fail("cannot create " + pngDir + ": " + ec.message());
    }

    OfflineCard card;
    if (config.silentSoundDevice) config.soundCards = {&card};
    config.textFont = host::loadConsoleFont();

    pc::Picture picture;
    std::string outputError;
    headless.onFrame = [&](pc::Machine& machine, int64_t frame, pc::Time at) {
        const bool wantPng = frames && frames->contains(frame);
        if (!trace && !wantPng) return;
        pc::capturePicture(machine, picture);
        if (trace) {
            std::fprintf(trace.get(), "%" PRId64 ",%" PRId64 ",%s,%s,%016" PRIx64 ",%u\n", frame,
                         pc::toMicroseconds(at), modeName(picture.mode), machine.scene().c_str(),
                         pc::fnv1a64(picture.rgb.data(), picture.rgb.size()), unsigned(picture.borderIndex));
        }
        if (wantPng && outputError.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06" PRId64 ".png", frame);
            std::string why;
            const std::string path = (std::filesystem::path(pngDir) / name).string();
            if (!host::writePng(path, picture.rgb.data(), picture.width, picture.height, why))
                outputError = "cannot write " + path + ": " + why;
        }
    };

    const auto wallStart = std::chrono::steady_clock::now();
    pc::Machine machine(headless, config);
    const int status = host::runShow(machine, kProgram);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    if (trace && (std::fflush(trace.get()) != 0 || std::ferror(trace.get())))
        return fail("cannot write " + tracePath + ": " + std::strerror(errno));
    if (!outputError.empty()) return fail(outputError);
    if (tracePath.empty() && pngDir.empty()) {
        std::fprintf(stderr, "%s: %" PRId64 " display frames, show time %.2f s, wall time %.2f s\n", kProgram,
                     machine.framesScannedOut(), double(pc::toMicroseconds(machine.now())) / 1e6, wall);
    }
    return status;
}
