#pragma once
// The scan of a temporary folder as relative names written with "/".

#include "FormFileScan.h"
#include "TempFolder.h"
#include "TestApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace strakel::testing {

// The scan of a temporary folder, with the folder's path taken off every
// entry so that expectations can be written as relative names.
// On `threads` threads, listing folders ahead of the walk.
inline TextLines ScanRelative(const TempFolder& folder, bool recursive, unsigned threads = 1) {
    const std::string prefix = folder.Path() + host::Separator;
    ScanOptions options;
    options.Threads = threads;
    const FormFileList list = FindFormFiles(prefix, {"*.DFM"}, recursive, options);
    EXPECT_TRUE(list.Ok);
    TextLines relative;
    for (const std::string& path : list.Files) {
        EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
        std::string name = path.substr(prefix.size());
        std::replace(name.begin(), name.end(), host::Separator, '/');
        relative.push_back(std::move(name));
    }
    return relative;
}

}  // namespace strakel::testing
