#pragma once
// Data files as the show's readers open them. Only a regular file (or a link to one) is data: a
// folder, a FIFO, a device or a socket in its place is a file that cannot be opened, found so
// without waiting for a writer and without reading an endless stream. Text files are read
// through a bounded stream: at most kMaxFileBytes in all and kMaxTextLineLength characters
// a line, so that no reader holds more than a file of its format can mean.
//
// How a file is opened so is the host's to say (MachineConfig::openFile): refusing what is not
// a regular file without waiting for it needs the system's own calls, which the machine does
// not make.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <streambuf>
#include <string_view>
#include <vector>

namespace pc {

// The most that is read of one file, a module or a text: no file of the show comes near it.
inline constexpr uint64_t kMaxFileBytes = uint64_t(64) << 20;
// The longest line of a text file: its longest lines are a few dozen characters, a palette
// written on one line a few thousand.
inline constexpr size_t kMaxTextLineLength = size_t(64) << 10;

// The host's way of opening a data file: a regular file (or a link to one) for reading in
// binary, and its size when opened; null for anything else, found so without waiting for a
// writer.
using FileOpener = std::FILE* (*)(const std::filesystem::path& path, uint64_t& size);

// The opener of a machine whose host gives none: the name is looked at, then opened, with the
// standard library alone. A name that is changed in between is not noticed.
std::FILE* openLookedAtFile(const std::filesystem::path& path, uint64_t& size);

// An open regular file, closed with the object.
class DataFile {
public:
    DataFile() = default;
    DataFile(std::FILE* stream, uint64_t size) : stream_(stream), size_(size) {}
    DataFile(DataFile&& other) noexcept;
    DataFile& operator=(DataFile&& other) noexcept;
    ~DataFile();

    explicit operator bool() const { return stream_ != nullptr; }
    std::FILE* stream() const { return stream_; }
    // The file's size when it was opened.
    uint64_t size() const { return size_; }
    // Gives the stream away; the object is then closed.
    std::FILE* release();

private:
    std::FILE* stream_ = nullptr;
    uint64_t size_ = 0;
};

// Opens a DOS name for reading (names as in dos_files.h). Not open when the name leads to no
// file or to anything but a regular file.
DataFile openDataFile(std::string_view dosName);

// The whole of a file of at most `maxBytes` bytes.
enum class WholeFile { Read, TooLarge, ReadFailed };
WholeFile readWholeFile(const DataFile& file, uint64_t maxBytes, std::vector<uint8_t>& bytes);

// A text file as a DOS text stream reads it: CR LF reads as LF, so a file written on DOS reads
// exactly like one written here. The text ends early, as if the file ended there, at a line
// longer than kMaxTextLineLength, beyond kMaxFileBytes or at a read error; stoppedEarly()
// then says so. Each is noticed only when a reader asks for the character concerned, so a file
// whose readers stop before it reads the same as before.
class TextFileBuffer : public std::streambuf {
public:
    explicit TextFileBuffer(DataFile file);
    bool stoppedEarly() const { return stoppedEarly_; }

protected:
    int_type underflow() override;

private:
    DataFile file_;
    std::vector<char> buffer_;
    uint64_t bytesRead_ = 0;
    size_t lineLength_ = 0;       // characters since the last line end handed out
    bool carriedReturn_ = false;  // a CR that ended the last read; its LF may come next
    bool ended_ = false;          // nothing more is handed out
    bool stopAtNext_ = false;     // the next character is beyond a bound
    bool stoppedEarly_ = false;
};

// A text file bigger than kMaxFileBytes when opened: it is refused unread.
inline bool tooLargeForText(const DataFile& file) { return file.size() > kMaxFileBytes; }

}  // namespace pc
