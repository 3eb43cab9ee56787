/*
 * Turns the command line into a CaptureOptions for capture(), or into one line that says why it
 * was refused. A single pass over the arguments fills the options and consumes each value with its
 * option. The frame list and the frame limit are kept as text during that pass and parsed after
 * it, next to the rules that join two options, so those rules hold whatever order the options came
 * in. The first problem met ends the parse, and checks that need the build, the disk or other
 * files are left to the caller.
 */
#include "capture_options.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace host {

// capture() prints this for --help and appends its own notes, so the text has to end with a line
// break. It is kept by hand: option names, key names and the example list must follow the branches
// of parseCaptureOptions, and exit statuses 2 and 4 must follow kStatusBadRequest and
// kStatusFramesPastEnd in capture_main.cpp.
const char* const kCaptureUsage =
    "usage: vexaline-capture [options]\n"
    "Runs the show without a window, as fast as it can go.\n"
    "\n"
    "  --trace FILE         write one CSV line per display frame:\n"
    "                       frame,time_us,mode,scene,picture_fnv1a64,border\n"
    "                       (a trace or video on standard output sends the show's own text to\n"
    "                       standard error)\n"
    "  --png DIR            write the frames chosen by --frames as DIR/frame-NNNNNN.png\n"
    "  --frames LIST        display frames for --png, e.g. 1,500,1000-1010\n"
    "  --video FILE         record every display frame and the music as FILE (.mkv with\n"
    "                       a chapter per scene and FLAC sound, or .mp4 with AAC sound); a\n"
    "                       whole show ends on 5 s of its end text. An .mp4 needs a file it\n"
    "                       can seek in; an .mkv can also go to a pipe or FIFO\n"
    "  --size WxH           the video's size, even numbers (default 1440x1080), up to 8192 on\n"
    "                       a side and 139264 blocks of 16x16 (e.g. 4096x3072 or 7680x4320);\n"
    "                       the 4:3 picture is centred in it, black beyond\n"
    "  --frames-max N       end the show after display frame N\n"
    "  --from WHERE         start the recording at display frame WHERE, or at the first display\n"
    "                       frame of the chapter WHERE names as the video's chapters do, case\n"
    "                       and spaces aside (wormhole, \"flight 2\"; its name in the trace too).\n"
    "                       Its trace lines, PNG frames and sound are the whole show's from\n"
    "                       there, with the same frame numbers and times; with --frames-max N it\n"
    "                       records display frames WHERE to N. No key is pressed on the way, so\n"
    "                       it goes without --key-at\n"
    "  --key-at N[:KEY]     press a key just after display frame N (repeatable); KEY is\n"
    "                       space (the default), esc, enter, up, f1 or one character\n"
    "  --unthrottled        drop the period PC's pacing (frame copies and key tests cost nothing)\n"
    "  --retrace-unmeasurable  a multitasking host: the display period cannot be measured\n"
    "  --no-sound-device    a machine on which sound detection finds nothing at all, not even\n"
    "                       the offline recorder or the silent device\n"
    "  --help               this text\n"
    "  --version            the program's version\n"
    "\n"
    "Every FILE and DIR is a name in the file system, relative to the working folder, whatever it\n"
    "looks like (pipe:1.mkv is a file of that name); none may be a file of the show's data.\n"
    "Numbers are decimal digits only. Each option but --key-at is given at most once.\n"
    "With no output option it runs the whole show and, when it ends with status 0, prints one\n"
    "summary line on standard error.\n"
    "The exit status is the show's; 2 for a bad command line (a --from past the end of the run\n"
    "or naming no chapter), an output that cannot be written (a full disk or the file-size\n"
    "limit, or one that would overwrite the show's data) or a thread that cannot be started,\n"
    "4 when asked-for frames or keys lie past the end of the run, 71 when memory ran out,\n"
    "128 + N after signal N (the outputs are finished first).\n";

namespace {

std::optional<pc::Key> parseKey(std::string_view name)
{
    // Names match exactly, in lower case; "Esc" is neither a name nor one character, so it is
    // refused.
    if (name == "space") return pc::keys::kSpace;
    if (name == "esc") return pc::keys::kEscape;
    if (name == "enter") return pc::keys::kEnter;
    if (name == "up") return pc::keys::kUp;
    if (name == "f1") return pc::keys::kF1;
    // One printable ASCII character, codes 33 to 126, stands for itself: "a" gives Key{0, 97}. A
    // literal blank falls outside the range and has to be written as "space". Bytes above 126 fail
    // whether char is signed or not.
    if (name.size() == 1 && name[0] > ' ' && name[0] < 127) return pc::Key{0, uint8_t(name[0])};
    return std::nullopt;
}

// One display frame number, as --frames-max and --key-at take it.
std::optional<int64_t> frameNumber(std::string_view text)
{
    const auto frame = wholeNumber(text);
    // Display frames count from 1, so 0 is refused along with text that is no number.
    if (!frame || *frame < 1) return std::nullopt;
    return frame;
}

// WxH, each side a whole number that fits an int; the video checks what it can encode.
bool parseSize(std::string_view text, int& width, int& height)
{
    // Splits at the first lower-case x: "1440x1080" has it at index 4, giving "1440" and "1080".
    // "1440X1080" has none and is refused.
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    const auto w = wholeNumber(text.substr(0, x), INT32_MAX), h = wholeNumber(text.substr(x + 1), INT32_MAX);
    // Both sides are checked before either is stored, so a refused size leaves width and height as
    // they were.
    if (!w || !h) return false;
    width = int(*w);
    height = int(*h);
    return true;
}

}  // namespace

// On refusal the result is empty and `why` holds the message; on success `why` is left untouched.
std::optional<CaptureOptions> parseCaptureOptions(int argc, const char* const* argv, std::string& why)
{
    CaptureOptions o;
    std::optional<std::string> framesText, framesMaxText;
    std::string sizeText;
    // Returning nullopt from here lets each check set the message and leave the parse in one
    // statement.
    const auto refuse = [&](std::string line) {
        why = std::move(line);
        return std::nullopt;
    };
    // An option that takes one value, given again, would silently undo the first: refused.
    static constexpr std::string_view kSingleValued[] = {"--trace",      "--png",  "--frames", "--video",
                                                         "--frames-max", "--size", "--from"};
    // The views point into argv, which outlives the parse, so no copies are needed.
    std::vector<std::string_view> given;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (std::find(std::begin(kSingleValued), std::end(kSingleValued), arg) != std::end(kSingleValued)) {
            if (std::find(given.begin(), given.end(), arg) != given.end())
                return refuse(std::string(arg) + " is given more than once; it takes one value");
            given.push_back(arg);
        }
        // An empty value names nothing: it is refused like a missing one.
        const auto value = [&](std::string& into) {
            // The next argument is taken as it stands, even when it begins with dashes: "--trace
            // --png" names a trace file "--png". Advancing `i` keeps the loop from reading that
            // value as an option.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return false;
            into = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help") {
            // Returns at once, so later arguments are not looked at and the joint rules below are
            // skipped: "--help --bogus" shows the help, while "--bogus --help" is refused.
            o.help = true;
            return o;
        } else if (arg == "--version") {
            o.version = true;
            return o;
        } else if (arg == "--trace") {
            if (!value(o.tracePath)) return refuse("--trace needs a file name");
        } else if (arg == "--png") {
            if (!value(o.pngDir)) return refuse("--png needs a folder");
        } else if (arg == "--frames") {
            if (!value(text)) return refuse("--frames needs a list such as 1,500,1000-1010");
            framesText = text;
        } else if (arg == "--video") {
            if (!value(o.videoPath)) return refuse("--video needs a file name");
        } else if (arg == "--size") {
            if (!value(sizeText)) return refuse("--size needs a width and height such as 1440x1080");
            if (!parseSize(sizeText, o.videoWidth, o.videoHeight))
                return refuse("--size: '" + sizeText + "' is not a size such as 1440x1080");
        } else if (arg == "--frames-max") {
            if (!value(text)) return refuse("--frames-max needs a display frame number");
            framesMaxText = text;
        } else if (arg == "--from") {
            if (!value(o.fromText)) return refuse("--from needs a display frame number or a chapter's name");
            // A number is tried first, and the chapter names only when the text is not one. The
            // text itself stays in fromText, which capture() quotes when the run ends before that
            // point.
            if (const auto frame = wholeNumber(o.fromText)) {
                if (*frame < 1) return refuse("--from: display frames count from 1");
                o.from = ShowPoint::atFrame(*frame);
            } else if (const char* scene = sceneForChapter(o.fromText)) {
                o.from = ShowPoint::sceneStart(scene);
            } else {
                return refuse("--from: '" + o.fromText + "' is neither a display frame nor a chapter (" +
                              chapterNames() + ")");
            }
        } else if (arg == "--key-at") {
            if (!value(text)) return refuse("--key-at needs a display frame number");
            const size_t colon = text.find(':');
            // Without a colon, substr(0, npos) takes the whole text and the key is space. "500:a"
            // splits into frame 500 and key "a"; "500:" leaves an empty key name, which parseKey
            // refuses.
            const auto frame = frameNumber(std::string_view(text).substr(0, colon));
            const auto key =
                colon == std::string::npos ? std::optional(pc::keys::kSpace) : parseKey(text.substr(colon + 1));
            if (!frame) return refuse("--key-at: '" + text + "' is not a display frame number");
            if (!key) return refuse("--key-at: unknown key in '" + text + "'");
            // Repeats add up, kept in command-line order, and the same frame may appear twice.
            o.keys.emplace_back(*frame, *key);
        } else if (arg == "--unthrottled") {
            o.unthrottled = true;
        } else if (arg == "--retrace-unmeasurable") {
            o.timeSlicedHost = true;
        } else if (arg == "--no-sound-device") {
            o.noSoundDevice = true;
        } else {
            // Bare words land here too, as there are no positional arguments.
            return refuse("unknown option '" + std::string(arg) + "' (see --help)");
        }
    }
    if (o.from && !o.keys.empty()) return refuse("--from goes without --key-at: no key is pressed on the way to it");
    if (framesText) {
        o.frames = FrameList::parse(*framesText);
        if (!o.frames) return refuse("--frames: '" + *framesText + "' is not a list such as 1,500,1000-1010");
    }
    // The folder and the list need each other: past these two checks either both are set or
    // neither is.
    if (!o.pngDir.empty() && !o.frames) return refuse("--png needs --frames");
    if (o.frames && o.pngDir.empty()) return refuse("--frames goes with --png");
    if (framesMaxText) {
        const auto last = frameNumber(*framesMaxText);
        if (!last) return refuse("--frames-max: '" + *framesMaxText + "' is not a display frame number");
        // Stored only when given; CaptureHost::pace reads a negative framesMax as no limit.
        o.framesMax = *last;
    }
    return o;
}

}  // namespace host
