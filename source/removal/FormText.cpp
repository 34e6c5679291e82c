#include "FormText.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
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

// The first CR or LF at or after `at`, or `end`. Form files are mostly long
// runs of other bytes, so eight bytes are tested at a time.
const char* FindLineEnd(const char* at, const char* end) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    while (std::endian::native == std::endian::little && end - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        const std::uint64_t lf = word ^ (ones * '\n');
        const std::uint64_t cr = word ^ (ones * '\r');
        // A byte of lf or cr is zero where word holds LF or CR; the lowest
        // flagged byte is exact (little-endian).
        const std::uint64_t found = ((lf - ones) & ~lf & highs) | ((cr - ones) & ~cr & highs);
        if (found != 0) return at + (__builtin_ctzll(found) >> 3);
        at += 8;
    }
    while (at < end && *at != '\n' && *at != '\r') ++at;
    return at;
}

// Whether the bytes are lines that each end with CR LF: every CR is followed
// by an LF, every LF follows a CR, and the bytes end with CR LF. Written
// without branches so that the compiler can vectorise it.
bool EveryLineEndsWithCrLf(std::string_view bytes) {
    const std::size_t size = bytes.size();
    if (size < 2 || bytes[0] == '\n' || bytes[size - 2] != '\r' || bytes[size - 1] != '\n') return false;
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    // A byte-wide flag keeps the vectorised loop at sixteen bytes a step.
    unsigned char unpaired = 0;
    for (std::size_t i = 0; i + 1 < size; ++i) unpaired |= (data[i] == '\r') ^ (data[i + 1] == '\n');
    return unpaired == 0;
}

}  // namespace

std::size_t LineStartOf(std::string_view text, std::size_t position) {
    while (position > 0 && text[position - 1] != '\n' && text[position - 1] != '\r') --position;
    return position;
}

FormLineReader::FormLineReader(std::string_view bytes)
    : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

bool FormLineReader::Next(FormLine& line) {
    if (at_ == end_) return false;
    const char* lineEnd = FindLineEnd(at_, end_);
    line.Text = std::string_view(at_, static_cast<std::size_t>(lineEnd - at_));
    line.EndsWithCrLf = lineEnd + 1 < end_ && lineEnd[0] == '\r' && lineEnd[1] == '\n';
    at_ = lineEnd == end_ ? end_ : lineEnd + (line.EndsWithCrLf ? 2 : 1);
    return true;
}

void FormTextBuilder::Add(const FormLine& line) {
    if (line.EndsWithCrLf) {
        AddVerbatim(std::string_view(line.Text.data(), line.Text.size() + 2));
    } else {
        size_ += line.Text.size() + 2;
        pieces_.push_back({line.Text, true});
    }
}

void FormTextBuilder::AddLines(std::string_view lines) {
    if (lines.empty()) return;
    if (EveryLineEndsWithCrLf(lines)) {
        AddVerbatim(lines);
        return;
    }
    FormLineReader reader(lines);
    for (FormLine line; reader.Next(line);) Add(line);
}

void FormTextBuilder::AddVerbatim(std::string_view bytes) {
    size_ += bytes.size();
    Piece* last = pieces_.empty() ? nullptr : &pieces_.back();
    if (last != nullptr && !last->AddCrLf && last->Bytes.data() + last->Bytes.size() == bytes.data()) {
        last->Bytes = std::string_view(last->Bytes.data(), last->Bytes.size() + bytes.size());
    } else {
        pieces_.push_back({bytes, false});
    }
}

std::string FormTextBuilder::Build() const {
    std::string bytes;
    bytes.reserve(size_);
    for (const auto& piece : pieces_) {
        bytes.append(piece.Bytes);
        if (piece.AddCrLf) bytes.append("\r\n", 2);
    }
    return bytes;
}

TextLines SplitFormText(std::string_view bytes) {
    TextLines lines;
    FormLineReader reader(bytes);
    for (FormLine line; reader.Next(line);) lines.emplace_back(line.Text);
    return lines;
}

std::string JoinFormText(const TextLines& lines) {
    FormTextBuilder builder;
    for (const auto& line : lines) builder.Add({line, false});
    return builder.Build();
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
