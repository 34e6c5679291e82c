#pragma once
// The shared test helpers (tests/support) under the names the command-line
// tests use.

#include "PosixTesting.h"
#include "TempFolder.h"
#include "TreeSnapshot.h"

#include <gtest/gtest.h>

namespace strakel::cli::test {

using strakel::testing::CrLf;
using strakel::testing::FormPair;
using strakel::testing::IsRoot;
using strakel::testing::kOtherUser;
using strakel::testing::NoisyForm;
using strakel::testing::NumberedName;
using strakel::testing::ReadFile;
using strakel::testing::ReplaceAll;
using strakel::testing::SetPastTimes;
using strakel::testing::Snapshot;
using strakel::testing::TempFolder;
using strakel::testing::TreeSnapshot;
using strakel::testing::WriteFile;

}  // namespace strakel::cli::test

namespace strakel::cli {

// "testing::" in these tests is GoogleTest's, as in any other test; the
// helpers' namespace strakel::testing would hide it.
namespace testing = ::testing;

}  // namespace strakel::cli
