/*
 * Decides whether two names mean the same file, guards the show's data against the outputs, and
 * prints the program's messages beside the show's text. Files that exist are compared by the
 * platform's file id, which sees through links; for names not made yet, resolvedName follows the
 * links by hand and the resulting paths are compared. The output checks build on these two tests
 * and write nothing themselves. Console remembers for each stream whether its last text ended in a
 * newline; start must run before the first message for it to know that both streams share a
 * destination.
 */
#include "capture_streams.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

namespace host {

std::filesystem::path resolvedName(const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Made absolute first, so that parent_path below is a real folder even for a bare file name.
    fs::path p = fs::absolute(name, ec);
    // weakly_canonical leaves a link to a file not made yet as it is.
    for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
        // A relative target counts from the link's own folder: /out/a pointing to ../b becomes
        // /out/../b, which weakly_canonical reduces to /b. The limit of 40 hops ends a ring of
        // links.
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return fs::weakly_canonical(p, ec);
}

bool nameSameFile(const std::string& a, const std::string& b)
{
    const auto fileA = platform::fileId(a), fileB = platform::fileId(b);
    // Ids settle it when both files exist, hard links included. If either is missing there is no
    // id to compare, and the resolved names decide.
    if (fileA && fileB) return *fileA == *fileB;
    return resolvedName(a) == resolvedName(b);
}

std::string pngName(int64_t frame)
{
    char name[32];
    // Six digits are a minimum, not a limit: 42 gives frame-000042.png and 1234567 gives
    // frame-1234567.png. The longest int64_t takes 20 characters, so 31 bytes with the final zero
    // always fit.
    std::snprintf(name, sizeof name, "frame-%06" PRId64 ".png", frame);
    return name;
}

namespace {

// Whether a file name in the --png folder is one of the PNG frames asked for.
bool isAskedPngName(const std::string& base, const CaptureOptions& options)
{
    constexpr std::string_view kStart = "frame-", kEnd = ".png";
    // The start and the end cannot overlap, so a name that passes has at least ten characters and
    // the subtraction below cannot wrap.
    if (!options.frames || !base.starts_with(kStart) || !base.ends_with(kEnd)) return false;
    const auto frame =
        wholeNumber(std::string_view(base).substr(kStart.size(), base.size() - kStart.size() - kEnd.size()));
    // Formatting the number again rejects other spellings: frame-42.png holds a wanted number,
    // perhaps, but is not the name that would be written.
    return frame && pngName(*frame) == base && options.frames->contains(*frame);
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    // The size test comes first because std::equal reads as many characters from b as a has. The
    // cast keeps bytes above 127 from reaching tolower as negative values, which it does not
    // accept.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
           });
}

struct DataFile {
    platform::FileId id;
    std::filesystem::path path, folder;  // folder: where its name is, resolved
};

// Lists the files under data/ at any depth, without entering linked folders. A missing folder
// gives an empty list, and an error on the way ends the walk with what was found so far.
std::vector<DataFile> dataFiles(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::vector<DataFile> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root / "data", fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code notFolder;
        const auto id = platform::fileId(it->path());
        if (!id || fs::is_directory(it->path(), notFolder)) continue;
        std::error_code unresolved;  // an unresolved folder is empty: no name matches it
        files.push_back({*id, it->path(), fs::weakly_canonical(it->path().parent_path(), unresolved)});
    }
    return files;
}

}  // namespace

// Both sides are resolved before comparing, so a link into the folder, or another spelling of it,
// is still recognised.
bool namesAPngFrame(const std::string& name, const CaptureOptions& options)
{
    if (name.empty() || options.pngDir.empty() || !options.frames) return false;
    const std::filesystem::path file = resolvedName(name);
    return file.parent_path() == resolvedName(options.pngDir) && isAskedPngName(file.filename().string(), options);
}

// Tests the trace, then the video, then the PNG frames, and returns at the first clash.
std::string outputOverData(const CaptureOptions& options, const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    const std::vector<DataFile> data = dataFiles(root);
    if (data.empty()) return "";
    const auto dataFileAt = [&](const std::string& name) -> const DataFile* {
        const auto id = platform::fileId(name);
        if (!id) return nullptr;
        for (const DataFile& file : data)
            if (file.id == *id) return &file;
        return nullptr;
    };
    for (const auto& [option, name] : {std::pair{"--trace", options.tracePath}, {"--video", options.videoPath}}) {
        if (name.empty()) continue;
        // Catches an output name that already leads to a data file, whatever it is called.
        if (const DataFile* file = dataFileAt(name))
            return std::string(option) + " would overwrite the show's data file " + file->path.string();
        // A new name beside a data file, differing only in case, is the one the show would read.
        const fs::path made = resolvedName(name);
        // With data/INTRO.DAT present, a trace to data/intro.dat can be a new file with an id of
        // its own or none, so folder and name are compared instead.
        for (const DataFile& file : data)
            if (made.parent_path() == file.folder &&
                sameIgnoringCase(made.filename().string(), file.path.filename().string()))
                return std::string(option) + " would take the place of the show's data file " + file.path.string();
    }
    if (!options.pngDir.empty() && options.frames) {
        // Only names already in the folder can lead elsewhere; a frame made anew is a new file.
        std::error_code ec;
        for (fs::directory_iterator it(options.pngDir, ec), end; !ec && it != end; it.increment(ec))
            if (isAskedPngName(it->path().filename().string(), options))
                if (const DataFile* file = dataFileAt(it->path().string()))
                    return "--png would overwrite the show's data file " + file->path.string() + " with " +
                           it->path().string();
    }
    return "";
}

bool reachesStdout(const std::optional<platform::FileId>& file)
{
    // No id means no match, and the order of the tests matters: `file` is looked into only once it
    // is known to hold a value.
    return file && !file->discards && platform::fileId(1) == file;
}

Console streams;

void Console::start()
{
    const auto out = platform::fileId(1);
    // A closed standard output has no id and counts as separate, even if standard error has none
    // either.
    sameDestination_ = out && platform::fileId(2) == out;
}

bool Console::write(std::FILE* f, std::string_view text)
{
    // Nothing written leaves the line state alone, and back() needs at least one character.
    if (text.empty()) return true;
    // Flushed at once, so that text on the two streams keeps its order when they share a terminal
    // or file.
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
    midLine(f) = text.back() != '\n';
    return ok;
}

void Console::say(const std::string& line)
{
    // The newline goes to standard error even if the open line is on standard output: with a
    // shared destination it ends that line just as well.
    if (midLine(stderr) || (sameDestination_ && midLine(stdout))) std::fputc('\n', stderr);
    std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
    std::fflush(stderr);
    midLine(stderr) = false;
    // With separate destinations the show's line on standard output is still unfinished, so its
    // flag stays.
    if (sameDestination_) midLine(stdout) = false;
}

}  // namespace host
