#pragma once
// Binary form files: the form stream (signature "TPF0"), alone or behind a
// 16-bit resource header, turned into the text form the form designer
// writes for it.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace strakel {

// A stream that cannot be turned into text: cut off, holding a value type
// or a value the text form has no spelling for, nested beyond reason, or
// followed by bytes after its end. what() is "<problem> at offset <n>".
class BinaryFormError : public std::runtime_error {
public:
    BinaryFormError(const std::string& problem, std::size_t offset);
    std::size_t Offset() const { return offset_; }

private:
    std::size_t offset_;
};

// Whether the bytes begin as a binary form file does: with the stream's
// signature or a 16-bit resource header. Others cannot be converted,
// whatever follows.
bool BeginsAsBinaryForm(std::string_view bytes);

// The text form of a binary form file's whole bytes: "object", "inherited"
// or "inline" headers with their "[n]" order index, two blanks of indent a
// level, every value as the designer spells it, CR LF after every line.
// Throws BinaryFormError, with the offset in `bytes` where reading stopped.
std::string BinaryFormToText(std::string_view bytes);

}  // namespace strakel
