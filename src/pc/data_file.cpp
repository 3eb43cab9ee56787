#include "data_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos_files.h"

namespace pc {

namespace {

// What one text read asks the file for.
constexpr size_t kChunk = size_t(64) << 10;

ssize_t readSome(int descriptor, void* to, size_t count)
{
    for (;;) {
        const ssize_t got = ::read(descriptor, to, count);
        if (got >= 0 || errno != EINTR) return got;
    }
}

}  // namespace

DataFile::DataFile(DataFile&& other) noexcept : descriptor_(other.descriptor_), size_(other.size_)
{
    other.descriptor_ = -1;
}

DataFile& DataFile::operator=(DataFile&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0) ::close(descriptor_);
        descriptor_ = other.descriptor_;
        size_ = other.size_;
        other.descriptor_ = -1;
    }
    return *this;
}

DataFile::~DataFile()
{
    if (descriptor_ >= 0) ::close(descriptor_);
}

int DataFile::release()
{
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

DataFile openDataFile(std::string_view dosName)
{
    const auto path = resolveDosPath(dosName);
    if (!path) return {};
    // Looked at before opening, so that no device or FIFO is ever opened.
    struct stat info {};
    if (::stat(path->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    // Without blocking all the same: the name may lead elsewhere by now, and what counts is
    // what was opened.
    DataFile opened(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), 0);
    if (!opened || ::fstat(opened.descriptor(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    const int flags = ::fcntl(opened.descriptor(), F_GETFL);
    if (flags < 0 || ::fcntl(opened.descriptor(), F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
    return DataFile(opened.release(), uint64_t(info.st_size));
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
            bytes.resize(size_t(std::min<uint64_t>(maxBytes + 1, uint64_t(bytes.size()) * 2)));
        }
        const ssize_t got = readSome(file.descriptor(), bytes.data() + held, bytes.size() - held);
        if (got < 0) return WholeFile::ReadFailed;
        if (got == 0) break;
        held += size_t(got);
    }
    if (held > maxBytes) return WholeFile::TooLarge;
    bytes.resize(held);
    return WholeFile::Read;
}

TextFileBuffer::TextFileBuffer(DataFile file) : file_(std::move(file)), buffer_(kChunk + 1) {}

TextFileBuffer::int_type TextFileBuffer::underflow()
{
    while (gptr() == egptr()) {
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
        const ssize_t got = readSome(file_.descriptor(), buffer_.data() + length, kChunk);
        if (got < 0) {
            stoppedEarly_ = true;
            ended_ = true;
            return traits_type::eof();
        }
        const bool atEnd = got == 0;
        ended_ = atEnd;
        size_t fresh = size_t(got);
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
                    if (buffer_[i + 1] == '\n') continue;
                } else if (!atEnd && !stopAtNext_) {
                    carriedReturn_ = true;  // its LF, if any, comes with the next read
                    break;
                }
            }
            if (c == '\n') {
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

std::FILE* openTextStdio(DataFile file)
{
    auto text = std::make_unique<TextFileBuffer>(std::move(file));
    cookie_io_functions_t functions{};
    functions.read = [](void* cookie, char* to, size_t size) -> ssize_t {
        auto* text = static_cast<TextFileBuffer*>(cookie);
        const std::streamsize got = text->sgetn(to, std::streamsize(size));
        if (got == 0 && text->stoppedEarly()) {
            errno = EIO;
            return -1;
        }
        return got;
    };
    functions.close = [](void* cookie) {
        delete static_cast<TextFileBuffer*>(cookie);
        return 0;
    };
    std::FILE* stream = ::fopencookie(text.get(), "r", functions);
    if (stream) text.release();
    return stream;
}

}  // namespace pc
