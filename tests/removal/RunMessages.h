#pragma once
// The messages a removal run shows, as the tests expect them, a log that
// collects what a run showed, and the small form text most runs go over.

#include "RemovalTypes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace strakel {

// Found by gtest through the argument's namespace, so they live in the
// core's.
inline void PrintTo(const UserMessage& message, std::ostream* out) {
    *out << (message.Kind == MessageKind::Warning ? "Warning" : "Information") << " \"" << message.Title
         << "\": " << ::testing::PrintToString(message.Text);
}

inline void PrintTo(const RemovalTotals& totals, std::ostream* out) {
    *out << "{" << totals.FilesFound << ", " << totals.FilesChanged << ", " << totals.ErrorFiles << "}";
}

namespace testing {

// A form with one line for the name "Left", and the same form without it.
inline constexpr char kWithLeft[] = "object Form1: TForm1\r\n  Left = 8\r\n  Top = 9\r\nend\r\n";
inline constexpr char kWithoutLeft[] = "object Form1: TForm1\r\n  Top = 9\r\nend\r\n";

// The messages of a run, in the order in which they were shown.
struct MessageLog {
    std::vector<UserMessage> Messages;

    ShowUserMessage Show() {
        return [this](const UserMessage& message) { Messages.push_back(message); };
    }
};

inline UserMessage Statistics(std::size_t found, std::size_t changed, std::size_t errors) {
    return {MessageKind::Information, "Statistics",
            "Total files found: " + std::to_string(found) + "\r\nProperties were removed from: " +
                std::to_string(changed) + "\r\nError files: " + std::to_string(errors)};
}

inline UserMessage BackupWarning(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "Can not create back up copy for file: " + path + "\r\nFile is not processed."};
}

inline UserMessage ChangedWarning(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "File changed while it was rewritten: " + path + "\r\nFile is not processed."};
}

inline UserMessage LinkNote(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "File is a symbolic link: " + path +
                "\r\nOnly the file it leads to is rewritten, where it is found as a file itself."};
}

inline UserMessage HardLinksNote(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "File has other hard links: " + path + "\r\nA rewrite would part it from them."};
}

inline UserMessage BrokenFormWarning(const std::string& path) {
    return {MessageKind::Warning, "Warning",
            "Can not remove properties from file: " + path +
                "\r\nThe result would not be a valid form file. File is not processed."};
}

inline const UserMessage kInvalidPath{MessageKind::Warning, "Warning", "Invalid path specified. Can not process."};

}  // namespace testing
}  // namespace strakel
