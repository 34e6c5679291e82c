#pragma once
// The messages a removal run shows, as the tests expect them, a log that
// collects what a run showed, and the small form text most runs go over.

#include "RemovalTypes.h"
#include "RunEvents.h"
#include "UserTexts.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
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

// What a run told, in its order: every event, and the messages the window
// would have shown for them.
struct MessageLog : RunObserver {
    std::vector<UserMessage> Messages;
    std::vector<RunEvent> Events;
    // Where set, handed each event as the run tells it, once it is logged:
    // where a test acts in the middle of a run.
    std::function<void(const RunEvent&)> During;

    void On(const RunEvent& event) override {
        Events.push_back(event);
        if (const std::optional<UserMessage> message = WindowMessageOf(event)) Messages.push_back(*message);
        if (During) During(event);
    }

    // The events of one kind, in their order.
    template <class Event>
    std::vector<Event> All() const {
        std::vector<Event> found;
        for (const RunEvent& event : Events)
            if (const auto* e = std::get_if<Event>(&event)) found.push_back(*e);
        return found;
    }

    // The changed files with the lines each lost, in the run's order.
    std::vector<std::pair<std::string, std::size_t>> Changed() const {
        std::vector<std::pair<std::string, std::size_t>> changed;
        for (const auto& e : All<event::FileChanged>()) changed.emplace_back(e.Path, e.Removed);
        return changed;
    }

    std::vector<std::string> ChangedPaths() const {
        std::vector<std::string> paths;
        for (const auto& e : All<event::FileChanged>()) paths.push_back(e.Path);
        return paths;
    }
};

// A handler for MessageLog::During that looks at one kind of event only.
template <class Event, class Handler>
std::function<void(const RunEvent&)> When(Handler handler) {
    return [handler](const RunEvent& event) {
        if (const auto* e = std::get_if<Event>(&event)) handler(*e);
    };
}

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
