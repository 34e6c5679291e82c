#pragma once
// The "N/M files" line on a terminal while a long run works.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

namespace strakel::cli {

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;
    using Writer = std::function<void(std::string_view)>;

    // Nothing is drawn before `delay` has passed since `start`, so quick runs
    // leave no trace; after that the line is redrawn at most every `interval`.
    ProgressLine(Writer write, Clock::time_point start, Clock::duration delay = std::chrono::milliseconds(500),
                 Clock::duration interval = std::chrono::milliseconds(100));

    void Update(std::size_t done, std::size_t found, Clock::time_point now);
    // Erases the line when one is shown; the next Update may draw it again.
    void Clear();

private:
    Writer write_;
    Clock::time_point nextDraw_;
    Clock::duration interval_;
    bool shown_ = false;
};

}  // namespace strakel::cli
