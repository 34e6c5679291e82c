#include "FormText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace strakel {
namespace {

// Owns one open file descriptor.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Close(); }

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Closes now and tells whether the close succeeded.
    bool Close() {
        if (fd_ < 0) return true;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

private:
    int fd_;
};

}  // namespace

std::vector<std::string_view> SplitFormLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    const std::size_t size = bytes.size();
    while (begin < size) {
        std::size_t end = begin;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n') ++end;
        lines.push_back(bytes.substr(begin, end - begin));
        if (end == size) break;
        begin = end + ((bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

TextLines SplitFormText(std::string_view bytes) {
    const auto views = SplitFormLines(bytes);
    return TextLines(views.begin(), views.end());
}

std::string JoinFormLines(const std::vector<std::string_view>& lines) {
    std::size_t size = 0;
    for (const auto line : lines) size += line.size() + 2;
    std::string bytes;
    bytes.reserve(size);
    for (const auto line : lines) {
        bytes.append(line);
        bytes.append("\r\n", 2);
    }
    return bytes;
}

std::string JoinFormText(const TextLines& lines) {
    return JoinFormLines(std::vector<std::string_view>(lines.begin(), lines.end()));
}

std::string ReadFormBytes(const std::string& path) {
    const auto cannotOpen = [&] { return RemovalError("Cannot open file " + path); };
    // O_NONBLOCK keeps a FIFO put in a form file's place from hanging the
    // open; anything but a regular file is refused right after.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.IsOpen()) throw cannotOpen();
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) throw cannotOpen();

    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        // The run relies on having the whole file: a failed or short read
        // counts as a file that could not be opened.
        if (got <= 0) throw cannotOpen();
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

TextLines ReadFormText(const std::string& path) {
    return SplitFormText(ReadFormBytes(path));
}

void WriteFormBytes(const std::string& path, std::string_view bytes, bool& created) {
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    if (!file.IsOpen()) throw RemovalError("Cannot create file " + path);
    created = true;

    const RemovalError writeError("Stream write error");
    std::size_t done = 0;
    // One write in practice; the loop only carries on where the kernel caps
    // a single write's size or a signal interrupts it.
    while (done < bytes.size()) {
        const ssize_t put = ::write(file.Get(), bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw writeError;
        done += static_cast<std::size_t>(put);
    }
    if (!file.Close()) throw writeError;
}

void WriteFormText(const std::string& path, const TextLines& lines) {
    bool created = false;
    WriteFormBytes(path, JoinFormText(lines), created);
}

}  // namespace strakel
