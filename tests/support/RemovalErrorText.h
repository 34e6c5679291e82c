#pragma once
// The user's text of the error that ends a run, for the tests to compare.

#include "RemovalTypes.h"

#include <string>

namespace strakel::testing {

// Runs the action and returns what() of the RemovalError it throws; any other
// exception passes on and fails the test.
template <class Action>
std::string RemovalErrorText(Action&& action) {
    try {
        action();
    } catch (const RemovalError& error) {
        return error.what();
    }
    return "(no RemovalError)";
}

}  // namespace strakel::testing
