/*
 * Opens files by the names the program gives and reads them either whole into a vector or as text
 * through a stream buffer. A DataFile owns its stream and remembers the size seen at opening. Both
 * ways of reading go through readSome, which tells a read error from the end of the file, and both
 * hold to a size limit even if the file grows meanwhile.
 */
#include "data_file.h"

#include <algorithm>
#include <system_error>

#include "bus.h"
#include "dos_files.h"
#include "machine.h"

namespace pc {

namespace {

// What one text read asks the file for.
constexpr size_t kChunk = size_t(64) << 10;

// Up to `count` bytes; fewer only at the end of the file or at a read error, and 0 with the
// error first noticed only after the bytes read before it.
size_t readSome(std::FILE* stream, void* to, size_t count, bool& failed)
{
    const size_t got = std::fread(to, 1, count, stream);
    failed = got == 0 && std::ferror(stream);
    return got;
}

}  // namespace

std::FILE* openLookedAtFile(const std::filesystem::path& path, uint64_t& size)
{
    std::error_code ec;
    // Checked before opening, because opening a FIFO could block until something writes to it.
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    size = std::filesystem::file_size(path, ec);
    if (ec) return nullptr;
    return std::fopen(path.string().c_str(), "rb");
}

// The source gives up its stream, otherwise both destructors would close it.
DataFile::DataFile(DataFile&& other) noexcept : stream_(other.stream_), size_(other.size_) { other.stream_ = nullptr; }

DataFile& DataFile::operator=(DataFile&& other) noexcept
{
    if (this != &other) {
        if (stream_) std::fclose(stream_);
        stream_ = other.stream_;
        size_ = other.size_;
        other.stream_ = nullptr;
    }
    return *this;
}

DataFile::~DataFile()
{
    if (stream_) std::fclose(stream_);
}

// From here the caller must close the stream; the destructor finds null and does nothing.
std::FILE* DataFile::release()
{
    std::FILE* stream = stream_;
    stream_ = nullptr;
    return stream;
}

DataFile openDataFile(std::string_view dosName)
{
    const auto path = resolveDosPath(dosName);
    if (!path) return {};
    const FileOpener open = machine().config().openFile;
    uint64_t size = 0;
    // An opener in the configuration takes the place of the usual one and must fill in the size as
    // well.
    std::FILE* stream = (open ? open : openLookedAtFile)(*path, size);
    return stream ? DataFile(stream, size) : DataFile();
}

WholeFile readWholeFile(const DataFile& file, uint64_t maxBytes, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (file.size() > maxBytes) return WholeFile::TooLarge;
    // One byte more than the file held when opened shows whether it has grown since.
    bytes.resize(size_t(file.size()) + 1);
    size_t held = 0;
    for (;;) {
        if (held == bytes.size()) {
            if (bytes.size() > maxBytes) return WholeFile::TooLarge;
            // Doubles the buffer up to one byte past the limit, which is enough to prove a file
            // too large. A file seen as 10 bytes starts with 11; if all 11 fill, it has grown and
            // the buffer becomes 22.
            bytes.resize(size_t(std::min<uint64_t>(maxBytes + 1, uint64_t(bytes.size()) * 2)));
        }
        bool failed = false;
        const size_t got = readSome(file.stream(), bytes.data() + held, bytes.size() - held, failed);
        if (failed) return WholeFile::ReadFailed;
        if (got == 0) break;
        held += got;
    }
    if (held > maxBytes) return WholeFile::TooLarge;
    bytes.resize(held);
    return WholeFile::Read;
}

// The extra byte leaves room for a carried CR in front of a full chunk.
TextFileBuffer::TextFileBuffer(DataFile file) : file_(std::move(file)), buffer_(kChunk + 1) {}

TextFileBuffer::int_type TextFileBuffer::underflow()
{
    // Loops because a read can yield nothing to deliver, as when its only byte is a CR held back
    // for the next one.
    while (gptr() == egptr()) {
        // A limit was hit on the previous pass. What came before it has been handed out by now, so
        // the text can end here, marked as cut short.
        if (stopAtNext_) {
            stopAtNext_ = false;
            stoppedEarly_ = true;
            ended_ = true;
        }
        if (ended_) return traits_type::eof();
        size_t length = 0;
        if (carriedReturn_) {
            buffer_[length++] = '\r';
            carriedReturn_ = false;
        }
        bool failed = false;
        const size_t got = readSome(file_.stream(), buffer_.data() + length, kChunk, failed);
        if (failed) {
            stoppedEarly_ = true;
            ended_ = true;
            return traits_type::eof();
        }
        const bool atEnd = got == 0;
        // Even with nothing read, the pass below still runs, so a CR carried from the last chunk
        // comes out as a character before the end is reported.
        ended_ = atEnd;
        size_t fresh = got;
        if (bytesRead_ + fresh > kMaxFileBytes) {
            fresh = size_t(kMaxFileBytes - bytesRead_);
            stopAtNext_ = true;
        }
        bytesRead_ += fresh;
        length += fresh;
        size_t kept = 0;
        for (size_t i = 0; i < length; ++i) {
            const char c = buffer_[i];
            if (c == '\r') {
                if (i + 1 < length) {
                    // Drops a CR only in front of an LF, so "a\r\nb" becomes "a\nb" while a lone
                    // CR stays in the text.
                    if (buffer_[i + 1] == '\n') continue;
                } else if (!atEnd && !stopAtNext_) {
                    carriedReturn_ = true;  // its LF, if any, comes with the next read
                    break;
                }
            }
            if (c == '\n') {
                // The count carries over between chunks and leaves out the LF. The first character
                // beyond the limit is dropped along with the rest of the chunk.
                lineLength_ = 0;
            } else if (++lineLength_ > kMaxTextLineLength) {
                stopAtNext_ = true;
                break;
            }
            buffer_[kept++] = c;
        }
        setg(buffer_.data(), buffer_.data(), buffer_.data() + kept);
    }
    return traits_type::to_int_type(*gptr());
}

}  // namespace pc
