#include "TestApi.h"

#include "Host.h"

#include <stdexcept>
#include <vector>

namespace strakel {

TextLines SplitFormText(std::string_view bytes) {
    TextLines lines;
    FormLineReader reader(bytes);
    for (FormLine line; reader.Next(line);) lines.emplace_back(line.Text);
    return lines;
}

std::string JoinFormText(const TextLines& lines) {
    FormTextBuilder builder;
    for (const auto& line : lines) builder.Add({line, 0});
    return builder.Build();
}

TextLines ReadFormText(const std::string& path) { return SplitFormText(ReadFormBytes(path)); }

void WriteFormBytes(const std::string& path, std::string_view bytes, bool& created) {
    host::OutputFile file(path, host::OutputFile::Mode::CreateOrEmpty);
    if (!file.IsOpen()) throw RemovalError(RemovalErrorKind::CreateFile, path, file.Code().Native);
    created = true;
    // The file is closed in every case, after a failed write too.
    const bool written = file.Write(bytes);
    if (!file.Close() || !written) throw RemovalError(RemovalErrorKind::StreamWrite, path, file.Code().Native);
}

void WriteFormText(const std::string& path, const TextLines& lines) {
    bool created = false;
    WriteFormBytes(path, JoinFormText(lines), created);
}

FilterResult FilterFormText(const TextLines& lines, const TextLines& propertyNames, const UpperCaseTable& upper) {
    for (const auto& line : lines) {
        if (line.find_first_of("\r\n") != std::string::npos)
            throw std::invalid_argument("a line of FilterFormText holds a line end");
    }
    const std::string bytes = JoinFormText(lines);
    FormTextBuilder kept;
    FilterResult result;
    result.RemovedCount = PropertyPatterns(NamePatternsOf(propertyNames, false), upper).FilterFormBytes(bytes, kept);
    result.Lines = SplitFormText(kept.Build());
    return result;
}

FilterResult FilterFormText(const TextLines& lines, const TextLines& propertyNames) {
    return FilterFormText(lines, propertyNames, UpperCaseTable::FromLocale());
}

FormFileList FindFormFiles(const std::string& folder, const std::string& mask, bool recursive) {
    return FindFormFiles(folder, std::vector<std::string>{mask}, recursive);
}

}  // namespace strakel
