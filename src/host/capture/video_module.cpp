// The capture program's side of the video module: where it is, whether it may be loaded, and
// its one entry point.
#include "video_writer.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/common/drive_root.h"
#include "null_video_writer.h"

// The program's own ELF header, which the linker places at the start of its image.
extern "C" const ElfW(Ehdr) __ehdr_start;

namespace host {

namespace {

namespace fs = std::filesystem;

// Beside the program in a build folder, else where the installation put it relative to the
// program. Only these places are tried, never the loader's search path nor the working folder:
// a program whose own place cannot be read takes the configured installed path as it is.
fs::path videoModulePath()
{
    const fs::path folder = programDirectory();
    if (!folder.is_absolute()) return fs::path(VEXALINE_INSTALLED_VIDEO_MODULE_PATH);
    // Whatever stands beside the program is the module of a build folder, even if it cannot be
    // one: it is refused by name rather than passed over for an installed module of another build.
    std::error_code ec;
    const fs::path beside = folder / kVideoModuleName;
    if (fs::exists(beside, ec)) return beside;
    return (folder / VEXALINE_INSTALLED_VIDEO_MODULE).lexically_normal();
}

// The loader maps a module as it stands: the pages a truncated file lacks fault (SIGBUS) when
// they are first touched, and a FIFO blocks the loader's read for good. So only a regular file
// with the header of a shared object of the program's own class, byte order and machine, long
// enough for every header and loaded segment it names, is handed to the loader.
bool mayBeModule(const fs::path& path, std::string& why)
{
    const auto refuse = [&](const std::string& reason) {
        why = "the video module " + path.string() + " " + reason;
        return false;
    };
    // Not blocking, so that a FIFO is seen for what it is instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(std::string("cannot be read: ") + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat s {};
    if (fstat(fd, &s) != 0) return refuse(std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(s.st_mode)) return refuse("is not a regular file");
    const uint64_t size = uint64_t(s.st_size);
    const auto readAt = [&](void* into, size_t bytes, uint64_t at) {
        return at <= size && bytes <= size - at && pread(fd, into, bytes, off_t(at)) == ssize_t(bytes);
    };
    const ElfW(Ehdr)& own = __ehdr_start;
    ElfW(Ehdr) header{};
    if (!readAt(&header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] || header.e_ident[EI_DATA] != own.e_ident[EI_DATA] ||
        header.e_machine != own.e_machine || header.e_type != ET_DYN)
        return refuse("is not a shared library for this machine");
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || (header.e_shnum > 0 && header.e_shentsize != sizeof(ElfW(Shdr))))
        return refuse("is damaged (its headers have the wrong size)");
    const auto covers = [&](uint64_t at, uint64_t count, uint64_t each) {
        return at <= size && count * each <= size - at;
    };
    auto segments = std::vector<ElfW(Phdr)>(header.e_phnum);
    if (!covers(header.e_phoff, header.e_phnum, sizeof(ElfW(Phdr))) ||
        !covers(header.e_shoff, header.e_shnum, sizeof(ElfW(Shdr))) ||
        !readAt(segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff))
        return refuse("is cut short (" + std::to_string(size) + " bytes)");
    for (const ElfW(Phdr) & segment : segments)
        if (segment.p_type == PT_LOAD && !covers(segment.p_offset, 1, segment.p_filesz))
            return refuse("is cut short (" + std::to_string(size) + " bytes)");
    return true;
}

}  // namespace

bool buildRecordsVideo() { return true; }

// The module stays loaded for the rest of the process: a recording's threads may run its code
// until the very end.
std::unique_ptr<VideoWriter> makeVideoWriter()
{
    const fs::path path = videoModulePath();
    std::error_code ec;
    std::string refusal;
    // A module that is not there at all is for the loader to say, as it always did.
    if (fs::exists(path, ec) && !mayBeModule(path, refusal)) return std::make_unique<NullVideoWriter>(refusal);
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* loaderError = dlerror();
        return std::make_unique<NullVideoWriter>("cannot load the video module: " +
                                                 std::string(loaderError ? loaderError : path.string()));
    }
    auto* make = reinterpret_cast<MakeVideoWriter*>(dlsym(module, kMakeVideoWriter));
    if (!make)
        return std::make_unique<NullVideoWriter>("the video module " + path.string() + " has no " + kMakeVideoWriter);
    return std::unique_ptr<VideoWriter>(make());
}

}  // namespace host
