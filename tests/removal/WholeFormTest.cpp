// Whole form files through the run: what remains of each, and a form that
// loads is never rewritten into one that does not.

#include "FormReader.h"
#include "RemovalRun.h"
#include "RunMessages.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace strakel {
namespace {

using testing::BrokenFormWarning;
using testing::MessageLog;
using testing::NumberedName;
using testing::ReadFile;
using testing::Statistics;
using testing::TempFolder;
using testing::WriteFile;

struct WholeFormCase {
    const char* What;
    TextLines Names;
    std::string Form;
    std::string Remains;  // the file after the run; the form itself where it is not processed
    bool NotProcessed;
};

const WholeFormCase kWholeForms[] = {
    {"an empty collection",
     {"Columns"},
     "object G: TGrid\r\n  Columns = <>\r\n  Tag = 1\r\nend\r\n",
     "object G: TGrid\r\n  Tag = 1\r\nend\r\n",
     false},
    {"a collection of one item",
     {"Columns"},
     "object G: TGrid\r\n  Columns = <\r\n    item\r\n      Width = 5\r\n    end>\r\n  Tag = 1\r\nend\r\n",
     "object G: TGrid\r\n  Tag = 1\r\nend\r\n",
     false},
    {"a nested collection",
     {"Panels"},
     "object S: TBar\r\n  Panels = <\r\n    item\r\n      Parts = <\r\n        item\r\n          Width = 1\r\n"
     "        end\r\n        item\r\n        end>\r\n      Empty = <>\r\n    end\r\n    item\r\n    end>\r\n"
     "  Tag = 1\r\nend\r\n",
     "object S: TBar\r\n  Tag = 1\r\nend\r\n",
     false},
    {"a property inside a collection item",
     {"Width"},
     "object G: TGrid\r\n  Columns = <\r\n    item\r\n      Width = 5\r\n      Title = 'a'\r\n    end>\r\nend\r\n",
     "object G: TGrid\r\n  Columns = <\r\n    item\r\n      Title = 'a'\r\n    end>\r\nend\r\n",
     false},
    {"the only property of the only item",
     {"Width"},
     "object G: TGrid\r\n  Columns = <\r\n    item\r\n      Width = 5\r\n    end>\r\nend\r\n",
     "object G: TGrid\r\n  Columns = <\r\n    item\r\n    end>\r\nend\r\n",
     false},
    {"a string continued after =",
     {"Hint"},
     "object A: TA\r\n  Hint = \r\n    'a long hint'\r\n  Tag = 1\r\nend\r\n",
     "object A: TA\r\n  Tag = 1\r\nend\r\n",
     false},
    {"a string continued after + over several lines",
     {"Caption"},
     "object A: TA\r\n  Caption = 'one ' +\r\n    'two ' +\r\n    'three'\r\n  Tag = 1\r\nend\r\n",
     "object A: TA\r\n  Tag = 1\r\nend\r\n",
     false},
    {"a string list's lines with their continued strings",
     {"SQL.Strings"},
     "object Q: TQuery\r\n  SQL.Strings = (\r\n    'select *'\r\n\r\n    'from t' +\r\n    'able')\r\n  Tag = 1\r\nend\r\n",
     "object Q: TQuery\r\n  Tag = 1\r\nend\r\n",
     false},
    {"a list whose closing line is matched",
     {"Left"},
     "object M: TMemo\r\n  Lines.Strings = (\r\n    'a'\r\n    'Left = 5')\r\n  Tag = 1\r\nend\r\n",
     "object M: TMemo\r\n  Lines.Strings = (\r\n    'a'\r\n    'Left = 5')\r\n  Tag = 1\r\nend\r\n",
     true},
    {"a matched string piece inside a string",
     {"Left"},
     "object A: TA\r\n  Hint = \r\n    'a' +\r\n    'Left = 5'\r\nend\r\n",
     "object A: TA\r\n  Hint = \r\n    'a' +\r\n    'Left = 5'\r\nend\r\n",
     true},
    {"a matched item line inside a list",
     {"Left"},
     "object M: TMemo\r\n  Lines.Strings = (\r\n    'Left = 5'\r\n    'b')\r\nend\r\n",
     "object M: TMemo\r\n  Lines.Strings = (\r\n    'b')\r\nend\r\n",
     false},
    {"a value that never closes, in a text that is no form to begin with",
     {"Strings"},
     "object M: TMemo\r\n  Lines.Strings = (\r\n    'a'\r\n  Tag = 1\r\nend\r\n",
     "object M: TMemo\r\n",
     false},
    {"a fragment is filtered as before",
     {"Left", "Strings"},
     "Lines.Strings = (\r\n'a'\r\n'Left = 5')\r\nTabOrder = 1\r\nItems.Strings = (\r\n'b')\r\nend\r\n",
     "end\r\n",
     false},
};

// The verdict of one run over the case's file.
struct Verdict {
    RemovalTotals Totals;
    std::vector<UserMessage> Messages;
};

Verdict RunOver(const TempFolder& folder, const WholeFormCase& c, const RunOptions& options) {
    MessageLog log;
    const auto totals = RemoveProperties(folder.Path(), false, c.Names, log, options);
    EXPECT_TRUE(totals.has_value());
    return {totals.value_or(RemovalTotals{}), log.Messages};
}

TEST(WholeForms, EachKeepsWhatMustRemainAndNoneIsLeftUnreadable) {
    for (const WholeFormCase& c : kWholeForms) {
        SCOPED_TRACE(c.What);
        TempFolder folder;
        const std::string path = folder / "Unit1.dfm";
        WriteFile(path, c.Form);
        const bool formBefore = ReadForm(c.Form);

        const std::vector<UserMessage> messages =
            c.NotProcessed ? std::vector<UserMessage>{BrokenFormWarning(path), Statistics(1, 0, 1)}
                           : std::vector<UserMessage>{Statistics(1, c.Remains != c.Form ? 1 : 0, 0)};
        // A check, a diff and a dry run come to the verdict of the real run,
        // and change nothing.
        RunOptions options;
        for (const RunMode mode : {RunMode::Predict, RunMode::TextOnly}) {
            options.Mode = mode;
            EXPECT_EQ(RunOver(folder, c, options).Messages, messages)
                << (mode == RunMode::TextOnly ? "text only" : "dry run");
        }
        options.DescribeRewrite = [](const std::string&, std::string_view, std::string_view) { return "diff"; };
        EXPECT_EQ(RunOver(folder, c, options).Messages, messages) << "described";
        EXPECT_EQ(ReadFile(path), c.Form);

        EXPECT_EQ(RunOver(folder, c, {}).Messages, messages);
        EXPECT_EQ(ReadFile(path), c.Remains);
        EXPECT_EQ(testing::EntryExists(folder / "Unit1.BAK"), !c.NotProcessed && c.Remains != c.Form);
        if (formBefore) {
            EXPECT_TRUE(ReadForm(ReadFile(path)));
        }
    }
}

// The new texts are read where they are built: on the read-ahead workers
// too, which must come to the verdicts of a run without them.
TEST(WholeForms, WorkersComeToTheSameVerdicts) {
    const TextLines names = {"Left", "Columns", "Caption"};
    std::vector<Verdict> verdicts;
    std::vector<std::vector<std::string>> contents;
    for (const unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        TempFolder folder;
        for (std::size_t i = 0; i < std::size(kWholeForms); ++i)
            WriteFile(folder / NumberedName("f", 100 + i, ".dfm"), kWholeForms[i].Form);
        RunOptions options;
        options.Workers = workers;
        MessageLog log;
        const auto totals = RemoveProperties(folder.Path(), false, names, log, options);
        ASSERT_TRUE(totals.has_value());
        // The matched closing line of a list, and the matched piece of a string.
        EXPECT_EQ(totals->ErrorFiles, 2u);
        // The messages name the files: compare them without the folder.
        for (UserMessage& message : log.Messages) {
            for (std::size_t at; (at = message.Text.find(folder.Path())) != std::string::npos;)
                message.Text.erase(at, folder.Path().size());
        }
        verdicts.push_back({*totals, log.Messages});
        contents.emplace_back();
        for (std::size_t i = 0; i < std::size(kWholeForms); ++i)
            contents.back().push_back(ReadFile(folder / NumberedName("f", 100 + i, ".dfm")));
    }
    EXPECT_EQ(verdicts[1].Totals, verdicts[0].Totals);
    EXPECT_EQ(verdicts[1].Messages, verdicts[0].Messages);
    EXPECT_EQ(contents[1], contents[0]);
}

}  // namespace
}  // namespace strakel
