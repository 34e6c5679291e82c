#pragma once
// The unified diff that strakel-cli's --diff prints for one rewrite.

#include <string>
#include <string_view>

namespace strakel::cli {

// The diff from `oldBytes` to `newBytes` of the form file at `path`, in the
// format of `diff -u` with three lines of context: "--- PATH", "+++ PATH",
// then hunks "@@ -a,b +c,d @@". Its lines are those that patch and git
// apply read, each up to and including an LF, byte for byte (a CR that ends
// a form line elsewhere stays inside its diff line), so that `patch -p0`
// and `git apply -p0` give the new bytes exactly. A rewrite only drops form
// lines (split as the form text is read, at CR LF, CR or LF): the hunks are
// found by walking both texts, with no list of lines held, and a new text
// that is no such subsequence gives one hunk that replaces the whole file.
//
// Where the new text's line ends differ from the old ones (LF or CR lines
// that the rewrite ends with CR LF, a last line that gains a line end), the
// hunks are those of the removal alone: they give the old text without the
// dropped lines, and the "+++" line ends with a tab and "(line ends become
// CR LF)".
// A path that holds control bytes is quoted as git quotes it; a path with a
// blank is followed by a tab, as patch needs.
std::string UnifiedDiff(std::string_view path, std::string_view oldBytes, std::string_view newBytes);

}  // namespace strakel::cli
