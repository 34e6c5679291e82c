#pragma once
// Every text the removal run gives its user: the window's messages for the
// run's events, and the texts of the failures that end a run.

#include "RemovalTypes.h"
#include "RunEvents.h"

#include <optional>
#include <string>

namespace strakel {

// The message the window shows for an event, or nothing for an event the
// window does not show (progress, changed files, notes of the scan).
std::optional<UserMessage> WindowMessageOf(const RunEvent& event);

// Shows the window's message of each event that has one, and waits for it
// to be dismissed: the observer the window hands a run.
class MessageObserver : public RunObserver {
public:
    explicit MessageObserver(ShowUserMessage show) : show_(std::move(show)) {}
    void On(const RunEvent& event) override;

private:
    ShowUserMessage show_;
};

// what() of a RemovalError.
std::string RemovalErrorText(RemovalErrorKind kind, const std::string& path);

}  // namespace strakel
