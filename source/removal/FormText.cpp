#include "FormText.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace strakel {
namespace {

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

FormLineReader::FormLineReader(std::string_view bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

bool FormLineReader::Next(FormLine& line) {
    if (at_ == end_) return false;
    const char* lineEnd = FindLineEnd(at_, end_);
    line.Text = std::string_view(at_, static_cast<std::size_t>(lineEnd - at_));
    line.EndLength = lineEnd == end_ ? 0 : lineEnd + 1 < end_ && lineEnd[0] == '\r' && lineEnd[1] == '\n' ? 2 : 1;
    at_ = lineEnd + line.EndLength;
    return true;
}

void FormTextBuilder::Add(const FormLine& line) {
    const std::string_view bytes(line.Text.data(), line.Text.size() + line.EndLength);
    if (lineEnds_ == LineEnds::AsRead || line.EndLength == 2) {
        AddPiece(bytes, false, bytes.size());
    } else {
        AddPiece(bytes, true, line.Text.size() + 2);
    }
}

void FormTextBuilder::AddLines(std::string_view lines) {
    if (lines.empty()) return;
    if (lineEnds_ == LineEnds::AsRead || EveryLineEndsWithCrLf(lines)) {
        AddPiece(lines, false, lines.size());
        return;
    }
    std::size_t outputSize = 0;
    FormLineReader reader(lines);
    for (FormLine line; reader.Next(line);) outputSize += line.Text.size() + 2;
    AddPiece(lines, true, outputSize);
}

void FormTextBuilder::AddPiece(std::string_view bytes, bool normalise, std::size_t outputSize) {
    size_ += outputSize;
    Piece* last = pieces_.empty() ? nullptr : &pieces_.back();
    // Bytes that follow the last piece in the same source join it, but only
    // after a line end: lines taken from separate strings stay apart.
    if (last != nullptr && last->Normalise == normalise && !last->Bytes.empty() &&
        last->Bytes.data() + last->Bytes.size() == bytes.data() &&
        (last->Bytes.back() == '\n' || last->Bytes.back() == '\r')) {
        last->Bytes = std::string_view(last->Bytes.data(), last->Bytes.size() + bytes.size());
    } else {
        pieces_.push_back({bytes, normalise});
    }
}

std::string FormTextBuilder::Build() const {
    std::string bytes;
    bytes.reserve(size_);
    for (const auto& piece : pieces_) {
        if (!piece.Normalise) {
            bytes.append(piece.Bytes);
            continue;
        }
        // An empty line given on its own comes without any bytes to read.
        if (piece.Bytes.empty()) bytes.append("\r\n", 2);
        FormLineReader reader(piece.Bytes);
        for (FormLine line; reader.Next(line);) bytes.append(line.Text).append("\r\n", 2);
    }
    return bytes;
}

FormFileContent ReadFormFile(const std::string& path, bool wholeBinary,
                             const std::function<bool(const FormFileContent&)>& guardsWanted) {
    host::InputFile file(path);
    // With the code of the failed open or read, where the host kept one.
    const auto cannotOpen = [&] { return RemovalError(RemovalErrorKind::OpenFile, path, file.Code().Native); };
    if (!file.IsOpen()) throw cannotOpen();

    FormFileContent content;
    content.Facts = file.Facts();
    const std::size_t size = static_cast<std::size_t>(content.Facts.Size);
    // A binary form file shows its zero bytes in its first block; unless it
    // is to be converted, it is not worth reading further, whatever its size
    // claims.
    constexpr std::size_t firstBlock = 64 * 1024;
    std::size_t wanted = std::min(size, firstBlock);
    content.Bytes.resize(wanted);
    std::size_t done = 0;
    while (done < content.Bytes.size()) {
        const std::ptrdiff_t got = file.Read(content.Bytes.data() + done, content.Bytes.size() - done);
        // The run relies on having the whole file: a failed or short read
        // counts as a file that could not be opened.
        if (got <= 0) throw cannotOpen();
        done += static_cast<std::size_t>(got);
        if (done == wanted && wanted < size) {
            if (!wholeBinary && std::memchr(content.Bytes.data(), '\0', done) != nullptr) break;
            wanted = size;
            content.Bytes.resize(size);
        }
    }
    content.Binary = std::memchr(content.Bytes.data(), '\0', done) != nullptr;
    if (!guardsWanted || guardsWanted(content)) content.Guards = file.Guards();
    return content;
}

std::string ReadFormBytes(const std::string& path) { return ReadFormFile(path).Bytes; }

}  // namespace strakel
