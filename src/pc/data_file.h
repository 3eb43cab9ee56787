#pragma once
// Data files as the show's readers open them. Only a regular file (or a link to one) is data: a
// folder, a FIFO, a device or a socket in its place is a file that cannot be opened, found so
// without waiting for a writer and without reading an endless stream. Text files are read
// through a bounded stream: at most kMaxFileBytes in all and kMaxTextLineLength characters
// a line, so that no reader holds more than a file of its format can mean.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <streambuf>
#include <string_view>
#include <vector>

namespace pc {

// The most that is read of one file, a module or a text: no file of the show comes near it.
inline constexpr uint64_t kMaxFileBytes = uint64_t(64) << 20;
// The longest line of a text file: its longest lines are a few dozen characters, a palette
// written on one line a few thousand.
inline constexpr size_t kMaxTextLineLength = size_t(64) << 10;

// An open regular file, closed with the object.
class DataFile {
public:
    DataFile() = default;
    DataFile(int descriptor, uint64_t size) : descriptor_(descriptor), size_(size) {}
    DataFile(DataFile&& other) noexcept;
    DataFile& operator=(DataFile&& other) noexcept;
    ~DataFile();

    explicit operator bool() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    // The file's size when it was opened.
    uint64_t size() const { return size_; }
    // Gives the descriptor away; the object is then closed.
    int release();

private:
    int descriptor_ = -1;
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

// The text of `file` as a C library stream, read through a TextFileBuffer: the stream's error
// indicator is set where the text stopped early. Null when the stream cannot be made.
std::FILE* openTextStdio(DataFile file);

}  // namespace pc
