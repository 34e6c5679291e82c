#include "UserTexts.h"

namespace strakel {

UserMessage InvalidPathWarning() {
    return {MessageKind::Warning, "Warning", "Invalid path specified. Can not process."};
}

UserMessage BackupWarning(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "Can not create back up copy for file: " + path + "\r\nFile is not processed."};
}

UserMessage ChangedWarning(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "File changed while it was rewritten: " + path + "\r\nFile is not processed."};
}

UserMessage LinkNote(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "File is a symbolic link: " + path +
                "\r\nOnly the file it leads to is rewritten, where it is found as a file itself."};
}

UserMessage HardLinksNote(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "File has other hard links: " + path + "\r\nA rewrite would part it from them."};
}

UserMessage BrokenFormMessage(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "Can not remove properties from file: " + path +
                "\r\nThe result would not be a valid form file. File is not processed."};
}

UserMessage StatisticsMessage(const RemovalTotals& totals) {
    return {MessageKind::Information, "Statistics",
            "Total files found: " + std::to_string(totals.FilesFound) + "\r\nProperties were removed from: " +
                std::to_string(totals.FilesChanged) + "\r\nError files: " + std::to_string(totals.ErrorFiles)};
}

std::string CannotOpenFileText(const std::string& path) { return "Cannot open file " + path; }

std::string CannotCreateFileText(const std::string& path) { return "Cannot create file " + path; }

}  // namespace strakel
