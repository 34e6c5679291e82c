// The form reader: which texts read as a form, and what it tells of each
// property.

#include "FormReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace strakel {
namespace {

struct ReadCase {
    const char* What;
    std::string Text;
    bool Reads;
};

// Each text is a whole form; the ones that do not read differ from one
// that does in the one place the case names.
const ReadCase kReadCases[] = {
    {"an object alone", "object Form1: TForm1\r\nend\r\n", true},
    {"keywords in any letter case", "OBJECT Form1: TForm1\r\n  Inherited B: TB\r\n  END\r\nEnd", true},
    {"an anonymous object", "object TForm1\r\nend\r\n", true},
    {"inherited and inline children with an index",
     "inherited Form2: TForm2\r\n  inherited B: TButton [0]\r\n  end\r\n  inline F: TFrame1 [2]\r\n  end\r\nend\r\n",
     true},
    {"an anonymous object with an index", "object TForm1 [1]\r\nend", true},
    {"a byte order mark first", "\xEF\xBB\xBFobject A: TA\r\nend\r\n", true},
    {"LF and CR line ends", "object A: TA\n  Left = 1\r  Top = 2\nend", true},
    {"values on one line",
     "object A: TA\r\n  Left = -8\r\n  Scale = 1.500000000000000000\r\n  Small = -1.5E-5s\r\n  Color = $00FF00FF\r\n"
     "  Visible = False\r\n  Font.Name = 'MS Sans Serif'\r\n  Caption = 'it''s'#13#10'next'\r\n  Code = #$263A\r\n"
     "  DataSource = DataModule1.Source1\r\n  Anchors = [akLeft, akTop]\r\n  Options = []\r\n  Items = ()\r\n"
     "  Glyph.Data = {}\r\n  Empty = ''\r\nend\r\n",
     true},
    {"a list over several lines",
     "object M: TMemo\r\n  Lines.Strings = (\r\n    'a'\r\n    ''\r\n\r\n    'b' +\r\n    'c')\r\nend\r\n", true},
    {"data over several lines", "object I: TImage\r\n  Picture.Data = {\r\n    0A0B0c0d\r\n    FF}\r\nend\r\n", true},
    {"a collection with items, an index and a nested collection",
     "object G: TGrid\r\n  Columns = <\r\n    item [3]\r\n      Width = 5\r\n      Sub = <\r\n        item\r\n"
     "        end>\r\n      Empty = <>\r\n    end\r\n    item\r\n    end>\r\nend\r\n",
     true},
    {"a string begun on the line after its name",
     "object A: TA\r\n  Hint = \r\n    'first piece ' +\r\n    'second piece'\r\nend\r\n", true},
    {"nothing", "", false},
    {"blanks alone", " \r\n\t", false},
    {"no end", "object A: TA\r\n  Left = 1\r\n", false},
    {"one end too many", "object A: TA\r\nend\r\nend\r\n", false},
    {"text after the end", "object A: TA\r\nend\r\nLeft = 1\r\n", false},
    {"no header", "Left = 1\r\nend\r\n", false},
    {"a header without a class", "object A:\r\nend\r\n", false},
    {"an index that is no number", "object A: TA [x]\r\nend\r\n", false},
    {"a property after a child object", "object A: TA\r\n  object B: TB\r\n  end\r\n  Left = 1\r\nend\r\n", false},
    {"a property without a value", "object A: TA\r\n  Left =\r\nend\r\n", false},
    {"a property without =", "object A: TA\r\n  Left 1\r\nend\r\n", false},
    {"a lone value line", "object A: TA\r\n  'piece'\r\nend\r\n", false},
    {"a quoted part that runs over its line", "object A: TA\r\n  Caption = 'a\r\nb'\r\nend\r\n", false},
    {"an unclosed quote", "object A: TA\r\n  Caption = 'a\r\nend\r\n", false},
    {"a + with no piece after it", "object A: TA\r\n  Caption = 'a' +\r\nend\r\n", false},
    {"a piece of a string left alone", "object A: TA\r\n  Tag = 1\r\n    'b'\r\nend\r\n", false},
    {"a list that never closes", "object A: TA\r\n  Lines.Strings = (\r\n    'a'\r\nend\r\n", false},
    {"a list that runs into a property", "object A: TA\r\n  Lines.Strings = (\r\n    'a'\r\n  Top = 1)\r\nend\r\n",
     false},
    {"data that is not hexadecimal", "object A: TA\r\n  Data = {\r\n    0G}\r\nend\r\n", false},
    {"data that never closes", "object A: TA\r\n  Data = {\r\n    00\r\nend\r\n", false},
    {"a collection without its end>", "object A: TA\r\n  Columns = <\r\n    item\r\n    end\r\nend\r\n", false},
    {"an item without its end", "object A: TA\r\n  Columns = <\r\n    item\r\n      Width = 1>\r\nend\r\n", false},
    {"items without their collection", "object A: TA\r\n    item\r\n      Width = 5\r\n    end>\r\nend\r\n", false},
    {"a set without its ]", "object A: TA\r\n  Anchors = [akLeft\r\nend\r\n", false},
    {"a sign without a number", "object A: TA\r\n  Left = -\r\nend\r\n", false},
    {"a # without a code", "object A: TA\r\n  Caption = #\r\nend\r\n", false},
};

TEST(ReadForm, TellsWhetherATextReadsAsAForm) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(ReadForm(c.Text), c.Reads);
    }
}

TEST(ReadForm, NestingDeeperThanTheLimitDoesNotRead) {
    const auto nestedLists = [](std::size_t depth) {
        return "object A: TA\r\n  Items = " + std::string(depth, '(') + std::string(depth, ')') + "\r\nend\r\n";
    };
    EXPECT_TRUE(ReadForm(nestedLists(kMaxFormNesting - 1)));
    EXPECT_FALSE(ReadForm(nestedLists(kMaxFormNesting)));
    // Far deeper than any stack would take.
    EXPECT_FALSE(ReadForm(nestedLists(1'000'000)));

    const auto nestedObjects = [](std::size_t depth) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += "object A: TA\n";
        for (std::size_t i = 0; i < depth; ++i) text += "end\n";
        return text;
    };
    EXPECT_TRUE(ReadForm(nestedObjects(kMaxFormNesting)));
    EXPECT_FALSE(ReadForm(nestedObjects(kMaxFormNesting + 1)));
    EXPECT_FALSE(ReadForm(nestedObjects(1'000'000)));
}

struct SeenProperty {
    std::string Name;
    std::string Value;
    std::string ObjectClass;
    std::size_t FirstLine;
    std::size_t LastLine;
    std::size_t ObjectDepth;
    bool operator==(const SeenProperty&) const = default;
};

void PrintTo(const SeenProperty& p, std::ostream* out) {
    *out << p.Name << " = " << testing::PrintToString(p.Value) << " in " << p.ObjectClass << ", lines " << p.FirstLine
         << "-" << p.LastLine << ", depth " << p.ObjectDepth;
}

std::vector<SeenProperty> PropertiesOf(const std::string& text, bool& reads) {
    std::vector<SeenProperty> seen;
    reads = ReadForm(text, [&](const FormProperty& p) {
        seen.push_back({std::string(p.Name), std::string(p.Value), std::string(p.ObjectClass), p.FirstLine, p.LastLine,
                        p.ObjectDepth});
    });
    return seen;
}

TEST(ReadForm, YieldsEachPropertyWithItsLinesValueAndClass) {
    const std::string text =
        "object Form1: TForm1\r\n"         // 0
        "  Font.Name = 'Tahoma'\r\n"       // 1
        "  Hint = \r\n"                    // 2
        "    'a' +\r\n"                    // 3
        "    'b'\n"                        // 4, LF
        "  object Grid: TGrid [0]\r"       // 5, CR
        "    Columns = <\r\n"              // 6
        "      item\r\n"                   // 7
        "        Title.Caption = 'X'\r\n"  // 8
        "      end>\r\n"                   // 9
        "    Lines.Strings = (\r\n"        // 10
        "      'c')\r\n"                   // 11
        "  end\r\n"                        // 12
        "  inline TFrame1\r\n"             // 13
        "    Left = 1\r\n"                 // 14
        "  end\r\n"                        // 15
        "end\r\n";
    bool reads = false;
    const std::vector<SeenProperty> seen = PropertiesOf(text, reads);
    EXPECT_TRUE(reads);
    const std::vector<SeenProperty> expected = {
        {"Font.Name", "'Tahoma'", "TForm1", 1, 1, 0},
        {"Hint", "'a' +\r\n    'b'", "TForm1", 2, 4, 0},
        {"Title.Caption", "'X'", "TGrid", 8, 8, 1},
        {"Columns", "<\r\n      item\r\n        Title.Caption = 'X'\r\n      end>", "TGrid", 6, 9, 1},
        {"Lines.Strings", "(\r\n      'c')", "TGrid", 10, 11, 1},
        {"Left", "1", "TFrame1", 14, 14, 1},
    };
    EXPECT_EQ(seen, expected);
}

TEST(ReadForm, YieldsThePropertiesReadBeforeATextTurnsOutNotToBeAForm) {
    bool reads = true;
    const std::vector<SeenProperty> seen = PropertiesOf("object A: TA\n  Left = 1\n  Top 2\nend\n", reads);
    EXPECT_FALSE(reads);
    EXPECT_EQ(seen, (std::vector<SeenProperty>{{"Left", "1", "TA", 1, 1, 0}}));
}

// A sink may stop the reading: nothing is handed on after it said so.
TEST(ReadForm, StopsWhereTheSinkSays) {
    const std::string text = "object A: TA\n  Left = 1\n  object B: TB\n    Top = 2\n    Tag = 3\n  end\nend\n";
    std::vector<std::string> seen;
    const auto upTo = [&](std::string_view last) {
        seen.clear();
        return ReadFormWhile(text, [&](const FormProperty& p) {
            seen.emplace_back(p.Name);
            return p.Name != last;
        });
    };
    EXPECT_FALSE(upTo("Top"));
    EXPECT_EQ(seen, (std::vector<std::string>{"Left", "Top"}));
    EXPECT_TRUE(upTo("none"));
    EXPECT_EQ(seen, (std::vector<std::string>{"Left", "Top", "Tag"}));
}

}  // namespace
}  // namespace strakel
