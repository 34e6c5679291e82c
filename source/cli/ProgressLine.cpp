#include "ProgressLine.h"

#include <string>
#include <utility>

namespace strakel::cli {

ProgressLine::ProgressLine(Writer write, Clock::time_point start, Clock::duration delay, Clock::duration interval)
    : write_(std::move(write)), nextDraw_(start + delay), interval_(interval) {}

void ProgressLine::Update(std::size_t done, std::size_t found, Clock::time_point now) {
    if (now < nextDraw_) return;
    // The count only grows, so each line covers the one before it.
    std::string line = "\r";
    line += std::to_string(done);
    line += '/';
    line += std::to_string(found);
    line += " files";
    write_(line);
    shown_ = true;
    nextDraw_ = now + interval_;
}

void ProgressLine::Clear() {
    if (!shown_) return;
    write_("\r\033[K");
    shown_ = false;
}

}  // namespace strakel::cli
