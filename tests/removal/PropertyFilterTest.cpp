// The property filter: which lines a name removes, how a multi-line value is
// taken along, and what survives.

#include "FormText.h"
#include "PropertyFilter.h"
#include "RemovalRun.h"
#include "RunMessages.h"
#include "TempFolder.h"
#include "TestApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace strakel {
namespace {

using namespace std::string_literals;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

struct NearValue {
    std::string Name;
    std::string Line;
    bool Dropped;
};

// The line follows a header that no name matches; a dropped opener must
// therefore take nothing else with it.
const NearValue kNearValues[] = {
    {"Width", "Width = 75", true},
    {"Width", "ClientWidth = 464", true},
    {"width", "Width = 75", true},
    {"Height", "TextHeight = 13", true},
    {"Height", "Font.Height = -11", true},
    {"Width", "Caption = 'New width = 5'", true},
    {"Font", "Font.Name = 'MS Sans Serif'", false},
    {"Font", "ParentFont = False", true},
    {"Lines", "Lines.Strings = (", false},
    {"Strings", "Lines.Strings = (", true},
    {"Left", "Left= 8", false},
    {"Left ", "Left = 8", false},
    {" Left", "Left = 8", false},
    {" Left", "    Left = 8", false},
    {" Left", "Caption = 'a Left = 5'", true},
    {"\tLeft", "Caption = 'a\tLeft = 5'", true},
    {"Left\t", "Left = 8", false},
    {"Button1", "object Button1: TButton", false},
    {"Button1", "ActiveControl = Button1", false},
    {"left", "Left = 8", true},
    {"LeFt", "LEFT = 8", true},
    {"Left", "    Left = 8  ", true},
    {"Left", "\tLeft = 8", true},
    {"Left", "Left  = 8", false},
    {"Left", "Left\t= 8", false},
    {"Left", "Left =8", true},
    {"Left", "Left =", true},
    {"Left", "'Left = 5'", true},
    {"Left", "Caption = 'Left = 5'", true},
    {"Font.Name", "Font.Name = 'MS Sans Serif'", true},
    {"...", "... = 1", true},
    {"...", "Left = 8", false},
    {"\xA0", "Caption\xA0 = 1", true},
    {"Gr\xF6\xDF"
     "e",
     "gR\xF6\xDF"
     "E = 1",
     true},
    {"Caption", "Caption = 'caf\xE9' \xA0", true},
};

TEST(FilterFormText, NearValues) {
    for (const NearValue& c : kNearValues) {
        SCOPED_TRACE("name \"" + c.Name + "\", line \"" + c.Line + "\"");
        const FilterResult result = FilterFormText({"object A: TA", c.Line}, {c.Name});
        if (c.Dropped) {
            EXPECT_EQ(result.Lines, TextLines{"object A: TA"});
            EXPECT_EQ(result.RemovedCount, 1u);
        } else {
            EXPECT_EQ(result.Lines, (TextLines{"object A: TA", c.Line}));
            EXPECT_EQ(result.RemovedCount, 0u);
        }
    }
}

// The run may look for the patterns in a whole file before it splits it into
// lines; that shortcut must come to the same verdict as the filter.
TEST(FilterFormText, TheRunChangesExactlyTheFilesTheFilterWould) {
    for (const NearValue& c : kNearValues) {
        SCOPED_TRACE("name \"" + c.Name + "\", line \"" + c.Line + "\"");
        TempFolder folder;
        const std::string original = "object A: TA\r\n" + c.Line + "\r\n";
        WriteFile(folder / "Unit1.dfm", original);

        testing::MessageLog log;
        const auto totals = RemoveProperties(folder.Path(), false, {c.Name}, log);

        ASSERT_TRUE(totals.has_value());
        EXPECT_EQ(totals->FilesChanged, c.Dropped ? 1u : 0u);
        EXPECT_EQ(ReadFile(folder / "Unit1.dfm"), c.Dropped ? "object A: TA\r\n" : original);
    }
}

struct FilterCase {
    const char* What;
    TextLines Names;
    TextLines Lines;
    TextLines Expected;
    std::size_t RemovedCount;
};

const FilterCase kMultiLineValues[] = {
    {"a list value goes with its items",
     {"Strings"},
     {"object M: TMemo", "  Lines.Strings = (", "    'a'", "    'b')", "  Left = 1", "end"},
     {"object M: TMemo", "  Left = 1", "end"},
     1},
    {"a data value goes with its rows", {"Data"}, {"Glyph.Data = {", "  0A0B", "  0C0D}", "Top = 1"}, {"Top = 1"}, 1},
    {"either closer ends either opener",
     {"Data", "Strings"},
     {"Glyph.Data = {", "  0A", "  'x')", "Top = 1", "Lines.Strings = (", "'a'}", "Tag = 2"},
     {"Top = 1", "Tag = 2"},
     2},
    {"a collection goes with its items",
     {"Columns"},
     {"Columns = <", "  item", "    Width = 5", "  end>", "Tag = 1"},
     {"Tag = 1"},
     1},
    {"a nested collection counts its own opener and closer",
     {"Columns"},
     {"Columns = <", "item", "Sub = <", "item", "end>", "Empty = <>", "end", "item", "end>", "Tag = 1"},
     {"Tag = 1"},
     1},
    {"an empty collection goes alone", {"Columns"}, {"Columns = <>", "Tag = 1"}, {"Tag = 1"}, 1},
    {"the line that closes a collection goes uncounted even when it matches",
     {"Columns"},
     {"Columns = <", "'Columns = x'>", "Tag = 1"},
     {"Tag = 1"},
     1},
    {"a collection that never closes takes the rest", {"Columns"}, {"Columns = <", "item", "end", "Tag = 1"}, {}, 1},
    {"an unmatched collection is tested line by line",
     {"Width"},
     {"Columns = <", "item", "Width = 5", "end>"},
     {"Columns = <", "item", "end>"},
     1},
    {"a string begun on the next line goes with it", {"Hint"}, {"Hint = ", "  'one line'", "Tag = 1"}, {"Tag = 1"}, 1},
    {"a string continued with + goes up to its last piece",
     {"Hint"},
     {"Hint = ", "  'a' +", "  'b' +", "  'c'", "Tag = 1"},
     {"Tag = 1"},
     1},
    {"a string continued on the property's own line",
     {"Caption"},
     {"Caption = 'a' +", "'b'", "Tag = 1"},
     {"Tag = 1"},
     1},
    {"a continued piece is dropped untested and uncounted",
     {"Hint"},
     {"Hint =", "'Hint = x' +", "'Hint = y'", "Hint = 'z'"},
     {},
     2},
    {"a string that never ends takes the rest", {"Hint"}, {"Hint = 'a' +", "'b' +"}, {}, 1},
    {"only the last byte of a line inside a collection counts",
     {"Columns"},
     {"Columns = <", "item", "Title = ", "'x>' +", "'y<'", "end>", "Tag = 1"},
     {"Tag = 1"},
     1},
    {"brackets start nothing", {"Anchors"}, {"Anchors = [akLeft,", "akTop]", "Tag = 1"}, {"akTop]", "Tag = 1"}, 1},
    {"an unmatched opener passes and starts nothing",
     {"Left"},
     {"Lines.Strings = (", "'Left = 5'", "'a')", "Top = 1"},
     {"Lines.Strings = (", "'a')", "Top = 1"},
     1},
    {"a value that never closes takes the rest",
     {"Strings"},
     {"A = 1", "Lines.Strings = (", "'a'", "Left = 1"},
     {"A = 1"},
     1},
    {"the closing line goes uncounted even when it matches",
     {"Strings"},
     {"Lines.Strings = (", "'Strings = x')", "Top = 1"},
     {"Top = 1"},
     1},
    {"empty and blank lines do not end a value",
     {"Strings"},
     {"Lines.Strings = (", "", "   ", "\t", "'a')", "Top = 1"},
     {"Top = 1"},
     1},
    {"only the last byte closes",
     {"Strings"},
     {"Lines.Strings = (", "'a)'", "'b}'", "'c')", "Top = 1"},
     {"Top = 1"},
     1},
    {"trailing blanks and controls are trimmed before the last byte is taken",
     {"Strings"},
     {"Lines.Strings = (  \t", "'a'", "'b')  \x01", "Top = 1"},
     {"Top = 1"},
     1},
    {"a high byte is never trimmed, so it hides the opener",
     {"Strings"},
     {"Lines.Strings = (\xA0", "'a'", "Top = 1"},
     {"'a'", "Top = 1"},
     1},
    {"no depth: the first closer ends the value",
     {"Strings"},
     {"Lines.Strings = (", "'x' (", "'y')", "'z')", "Top = 1"},
     {"'z')", "Top = 1"},
     1},
    {"a value opened and closed on its line goes alone", {"Items"}, {"Items = ('a' 'b')", "Top = 1"}, {"Top = 1"}, 1},
    {"a matched line ending with a closer goes alone", {"Data"}, {"Data = {00}", "Top = 1"}, {"Top = 1"}, 1},
    {"the line after a closer is tested again",
     {"Strings"},
     {"A.Strings = (", "'PN')", "B.Strings = (", "'x')", "Top = 1"},
     {"Top = 1"},
     2},
    {"skip mode ends with its pass", {"Data", "Left"}, {"Left = 1", "Glyph.Data = {", "00"}, {}, 2},
    {"a name listed twice drops nothing the second time", {"Left", "Left"}, {"Left = 1", "Top = 2"}, {"Top = 2"}, 1},
    {"memo example, Strings then Left",
     {"Strings", "Left"},
     {"object Memo1: TMemo", "Left = 8", "Lines.Strings = (", "'Left = 5'", "'Top')", "TabOrder = 5", "end"},
     {"object Memo1: TMemo", "TabOrder = 5", "end"},
     2},
    {"memo example, Left then Strings",
     {"Left", "Strings"},
     {"object Memo1: TMemo", "Left = 8", "Lines.Strings = (", "'Left = 5'", "'Top')", "TabOrder = 5", "end"},
     {"object Memo1: TMemo", "TabOrder = 5", "end"},
     3},
    {"two lists, Left then Strings",
     {"Left", "Strings"},
     {"Lines.Strings = (", "'a'", "'Left = 5')", "TabOrder = 1", "Items.Strings = (", "'b')", "end"},
     {"end"},
     2},
    {"two lists, Strings then Left",
     {"Strings", "Left"},
     {"Lines.Strings = (", "'a'", "'Left = 5')", "TabOrder = 1", "Items.Strings = (", "'b')", "end"},
     {"TabOrder = 1", "end"},
     2},
    {"no lines", {"Left"}, {}, {}, 0},
};

TEST(FilterFormText, MultiLineValues) {
    for (const FilterCase& c : kMultiLineValues) {
        SCOPED_TRACE(c.What);
        const FilterResult result = FilterFormText(c.Lines, c.Names);
        EXPECT_EQ(result.Lines, c.Expected);
        EXPECT_EQ(result.RemovedCount, c.RemovedCount);
    }
}

// The same values in files that a run rewrites, where the run's look for
// the names in the whole file comes before the filter.
TEST(FilterFormText, TheRunTakesMultiLineValuesAsTheFilterDoes) {
    for (const FilterCase& c : kMultiLineValues) {
        SCOPED_TRACE(c.What);
        TempFolder folder;
        const std::string original = JoinFormText(c.Lines);
        WriteFile(folder / "Unit1.dfm", original);

        testing::MessageLog log;
        const auto totals = RemoveProperties(folder.Path(), false, c.Names, log);

        ASSERT_TRUE(totals.has_value());
        const bool changes = c.RemovedCount > 0;
        EXPECT_EQ(totals->FilesChanged, changes ? 1u : 0u);
        EXPECT_EQ(ReadFile(folder / "Unit1.dfm"), changes ? JoinFormText(c.Expected) : original);
    }
}

const TextLines kForm = {
    "object Form1: TForm1",
    "  Left = 192",
    "  Top = 107",
    "  Caption = 'Form1'",
    "  Font.Height = -11",
    "  Hint = 'a  = b   = c\t = d  \t  = e'",
    "  object Memo1: TMemo",
    "    Lines.Strings = (",
    "      'Memo1'",
    "      'Top = 5')",
    "    TabOrder = 0",
    "  end",
    "end",
};

TEST(FilterFormText, BlankNamesHaveNoEffectWhereverTheyStand) {
    const TextLines names = {"Top", "Strings"};
    const FilterResult expected = FilterFormText(kForm, names);
    ASSERT_EQ(expected.RemovedCount, 3u);

    for (const std::string blank : {"", " ", "\t", "  \t ", "\x01\x1F\r"}) {
        for (std::size_t at = 0; at <= names.size(); ++at) {
            SCOPED_TRACE("blank " + ::testing::PrintToString(blank) + " at " + std::to_string(at));
            TextLines withBlank = names;
            withBlank.insert(withBlank.begin() + static_cast<std::ptrdiff_t>(at), blank);
            const FilterResult result = FilterFormText(kForm, withBlank);
            EXPECT_EQ(result.Lines, expected.Lines);
            EXPECT_EQ(result.RemovedCount, expected.RemovedCount);
        }
    }
}

TEST(FilterFormText, NoNameOrOnlyBlankNamesLeaveTheTextAsItIs) {
    for (const TextLines& names : {TextLines{}, TextLines{""}, TextLines{"", " ", "\t", "\x1F"}}) {
        SCOPED_TRACE(::testing::PrintToString(names));
        const FilterResult result = FilterFormText(kForm, names);
        EXPECT_EQ(result.Lines, kForm);
        EXPECT_EQ(result.RemovedCount, 0u);
    }
}

TEST(FilterFormText, FilteringTwiceDropsNothingMoreInAnyOrder) {
    TextLines names = {"Left", "Top", "Strings", "Height"};
    std::sort(names.begin(), names.end());
    do {
        const FilterResult once = FilterFormText(kForm, names);
        TextLines again = names;
        do {
            SCOPED_TRACE(::testing::PrintToString(names) + " then " + ::testing::PrintToString(again));
            const FilterResult twice = FilterFormText(once.Lines, again);
            EXPECT_EQ(twice.Lines, once.Lines);
            EXPECT_EQ(twice.RemovedCount, 0u);
        } while (std::next_permutation(again.begin(), again.end()));
    } while (std::next_permutation(names.begin(), names.end()));
}

TEST(FilterFormText, SurvivingLinesKeepEveryByte) {
    const TextLines lines = {
        "  object A: TA  ",
        "\tCaption = 'x'\t ",
        "  Left = 8",
        "  Hint = 'caf\xE9 \xFF\x80'",
        "a\0b = 1"s,
        "",
        "   ",
        "\xEF\xBB\xBF"
        "object B",
        "  lEfT = 9",
        "End",
    };
    const FilterResult result = FilterFormText(lines, {"left"});
    EXPECT_EQ(result.Lines,
              (TextLines{lines[0], lines[1], lines[3], lines[4], lines[5], lines[6], lines[7], lines[9]}));
    EXPECT_EQ(result.RemovedCount, 2u);
}

std::string Trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
    return text.substr(begin, end - begin);
}

std::string UpperAscii(std::string text) {
    for (char& byte : text)
        if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
    return text;
}

// Whether `pattern` takes a line of this trimmed text, in the plainest way.
bool TakesLine(const NamePattern& pattern, const std::string& trimmed) {
    const std::string upper = UpperAscii(trimmed);
    const std::string name = UpperAscii(pattern.Name);
    std::size_t blank = name.size();
    switch (pattern.Match) {
    case NameMatch::Anywhere: return upper.find(name + " =") != std::string::npos;
    case NameMatch::WholeName:
        if (upper.rfind(name + " =", 0) != 0) return false;
        break;
    case NameMatch::Prefix:
        // The name runs up to the first blank, which begins " =".
        blank =
            std::find_if(trimmed.begin(), trimmed.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; }) -
            trimmed.begin();
        if (blank < name.size() || upper.compare(blank, 2, " =") != 0 || upper.compare(0, name.size(), name) != 0)
            return false;
        break;
    }
    if (!pattern.Value) return true;
    const std::string value = Trimmed(trimmed.substr(blank + 2));
    const bool identifier = !pattern.Value->empty() && !std::isdigit(static_cast<unsigned char>((*pattern.Value)[0])) &&
                            std::all_of(pattern.Value->begin(), pattern.Value->end(),
                                        [](char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); });
    return identifier ? UpperAscii(value) == UpperAscii(*pattern.Value) : value == *pattern.Value;
}

// The lines that survive, by their index, and how many lines were removed;
// and each removed line's index, pass and whether it was one of a value.
struct Survivors {
    std::vector<std::size_t> Kept;
    std::size_t RemovedCount = 0;
    struct Gone {
        std::size_t Index, Pattern;
        bool InValue;
        bool operator<(const Gone& other) const { return Index < other.Index; }
    };
    std::vector<Gone> Removed;
};

// The passes written out one after the other, each over the whole text, in
// the plainest way; the filter may work differently but must agree.
Survivors PassByPassSurvivors(const TextLines& lines, const std::vector<NamePattern>& patterns) {
    Survivors result;
    for (std::size_t index = 0; index < lines.size(); ++index) result.Kept.push_back(index);
    for (std::size_t pass = 0; pass < patterns.size(); ++pass) {
        if (Trimmed(patterns[pass].Name).empty()) continue;
        std::vector<std::size_t> output;
        // What the pass skips: nothing, a "(" or "{" value, a collection
        // `depth` deep, or the pieces of a continued string.
        enum { None, Value, Collection, String } skipping = None;
        int depth = 0;
        for (const std::size_t index : result.Kept) {
            const std::string trimmed = Trimmed(lines[index]);
            const char last = trimmed.empty() ? '\0' : trimmed.back();
            if (skipping != None) result.Removed.push_back({index, pass, true});
            if (skipping == Value) {
                if (last == ')' || last == '}') skipping = None;
            } else if (skipping == Collection) {
                if (!trimmed.ends_with("<>")) depth += last == '<' ? 1 : last == '>' ? -1 : 0;
                if (depth == 0) skipping = None;
            } else if (skipping == String) {
                if (last != '+') skipping = None;
            } else if (TakesLine(patterns[pass], trimmed)) {
                ++result.RemovedCount;
                result.Removed.push_back({index, pass, false});
                if (last == '(' || last == '{') skipping = Value;
                if (last == '<') skipping = Collection, depth = 1;
                if (last == '=' || last == '+') skipping = String;
            } else {
                output.push_back(index);
            }
        }
        result.Kept = std::move(output);
    }
    std::sort(result.Removed.begin(), result.Removed.end());
    return result;
}

// With `atLineStart` a line matches only where its trimmed text begins with
// the pattern.
Survivors PassByPassSurvivors(const TextLines& lines, const TextLines& names, bool atLineStart = false) {
    std::vector<NamePattern> patterns;
    for (const std::string& name : names)
        patterns.push_back(
            {name, atLineStart ? NameMatch::WholeName : NameMatch::Anywhere, std::nullopt, std::nullopt});
    return PassByPassSurvivors(lines, patterns);
}

TextLines LinesAt(const TextLines& lines, const std::vector<std::size_t>& indices) {
    TextLines picked;
    for (const std::size_t index : indices) picked.push_back(lines[index]);
    return picked;
}

FilterResult PassByPass(const TextLines& lines, const TextLines& names) {
    const Survivors survivors = PassByPassSurvivors(lines, names);
    return {LinesAt(lines, survivors.Kept), survivors.RemovedCount};
}

// Random texts made of the pieces that the rules care about, with several
// values open at once in different passes.
class RandomForms {
public:
    TextLines Lines() {
        TextLines lines(Pick(16));
        for (std::string& line : lines)
            for (std::size_t piece = Pick(6); piece > 0; --piece) line += kPieces[Pick(kPieces.size())];
        return lines;
    }

    TextLines Names() {
        TextLines names(Pick(5));
        for (std::string& name : names) name = kNamePool[Pick(kNamePool.size())];
        return names;
    }

    // The lines as a file's bytes, each ended by CR LF, LF or CR, the last
    // one perhaps by none.
    std::string Bytes(const TextLines& lines) {
        static const std::array<std::string, 4> lineEnds = {"\r\n", "\n", "\r", "\r\n"};
        std::string bytes;
        for (const std::string& line : lines) bytes += line + lineEnds[Pick(lineEnds.size())];
        if (!bytes.empty() && Pick(4) == 0) bytes.pop_back();
        return bytes;
    }

private:
    std::size_t Pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }

    // Names of eight bytes and more take another road through the search
    // than shorter ones, so both kinds are here, sharing their last bytes.
    inline static const std::array<std::string, 29> kPieces = {"Left", "left", "LEFT", " =",       "=",       " ",
                                                               "\t",   "(",    ")",    "{",        "}",       "<",
                                                               "'",    "x",    "\xC9", "\xE9",     "Strings", "Data",
                                                               "\0"s,  " = (", " = {", "Explicit", "Lines.",  "Glyph.",
                                                               ">",    "<>",   "+",    " = <",     " ="};
    inline static const std::array<std::string, 13> kNamePool = {
        "Left", "left ", "Strings",      " Left",         "",           "  ",           "x",
        "Data", "\xE9",  "ExplicitLeft", "lines.strings", "Glyph.Data", "Explicit Left"};
    std::mt19937 random_{20261222};
};

TEST(FilterFormText, AgreesWithPassByPassFilteringOnRandomTexts) {
    RandomForms forms;
    for (int round = 0; round < 5000; ++round) {
        const TextLines lines = forms.Lines();
        const TextLines names = forms.Names();
        SCOPED_TRACE(::testing::PrintToString(lines) + " with " + ::testing::PrintToString(names));

        const FilterResult expected = PassByPass(lines, names);
        const FilterResult result = FilterFormText(lines, names, UpperCaseTable::Ascii());
        ASSERT_EQ(result.Lines, expected.Lines);
        ASSERT_EQ(result.RemovedCount, expected.RemovedCount);

        const FilterResult again = FilterFormText(result.Lines, names, UpperCaseTable::Ascii());
        ASSERT_EQ(again.Lines, result.Lines);
        ASSERT_EQ(again.RemovedCount, 0u);
    }
}

// The run filters a file's bytes without cutting every line apart; it must
// write exactly what filtering the file's lines gives.
TEST(PropertyPatterns, FilteringAFilesBytesAgreesWithFilteringItsLines) {
    RandomForms forms;
    for (int round = 0; round < 5000; ++round) {
        const std::string bytes = forms.Bytes(forms.Lines());
        const TextLines names = forms.Names();
        SCOPED_TRACE(::testing::PrintToString(bytes) + " with " + ::testing::PrintToString(names));

        const FilterResult expected = PassByPass(SplitFormText(bytes), names);
        FormTextBuilder kept;
        const std::size_t removed =
            PropertyPatterns(NamePatternsOf(names, false), UpperCaseTable::Ascii()).FilterFormBytes(bytes, kept);
        ASSERT_EQ(removed, expected.RemovedCount);
        ASSERT_EQ(kept.Build(), JoinFormText(expected.Lines));
    }
}

TEST(PropertyPatterns, MatchingAtTheLineStartAgreesWithPassByPassFilteringOnRandomTexts) {
    RandomForms forms;
    int removing = 0;
    for (int round = 0; round < 5000; ++round) {
        const std::string bytes = forms.Bytes(forms.Lines());
        const TextLines names = forms.Names();
        SCOPED_TRACE(::testing::PrintToString(bytes) + " with " + ::testing::PrintToString(names));

        const TextLines lines = SplitFormText(bytes);
        const Survivors expected = PassByPassSurvivors(lines, names, true);
        FormTextBuilder kept;
        const std::size_t removed =
            PropertyPatterns(NamePatternsOf(names, true), UpperCaseTable::Ascii()).FilterFormBytes(bytes, kept);
        ASSERT_EQ(removed, expected.RemovedCount);
        ASSERT_EQ(kept.Build(), JoinFormText(LinesAt(lines, expected.Kept)));
        if (removed > 0) ++removing;
    }
    // The random texts must give the rule something to do.
    EXPECT_GT(removing, 100);
}

// Kept line ends: the surviving lines, each with its own line end or none,
// byte for byte, whichever way lines match.
TEST(PropertyPatterns, KeptLineEndsGiveTheSurvivingLinesByteForByte) {
    RandomForms forms;
    for (int round = 0; round < 5000; ++round) {
        const std::string bytes = forms.Bytes(forms.Lines());
        const TextLines names = forms.Names();
        const bool atLineStart = round % 2 == 1;
        SCOPED_TRACE(::testing::PrintToString(bytes) + " with " + ::testing::PrintToString(names) +
                     (atLineStart ? " at the line start" : ""));

        TextLines lines;
        std::vector<std::string_view> withEnds;
        FormLineReader reader(bytes);
        for (FormLine line; reader.Next(line);) {
            lines.emplace_back(line.Text);
            withEnds.emplace_back(line.Text.data(), line.Text.size() + line.EndLength);
        }
        const Survivors expected = PassByPassSurvivors(lines, names, atLineStart);
        std::string expectedBytes;
        for (const std::size_t index : expected.Kept) expectedBytes += withEnds[index];

        FormTextBuilder kept(FormTextBuilder::LineEnds::AsRead);
        const std::size_t removed =
            PropertyPatterns(NamePatternsOf(names, atLineStart), UpperCaseTable::Ascii()).FilterFormBytes(bytes, kept);
        ASSERT_EQ(removed, expected.RemovedCount);
        ASSERT_EQ(kept.Build(), expectedBytes);
    }
}

// Patterns of every kind, with values or without, side by side; and the
// removed lines the filter reports on request, with the pass that took
// each.
TEST(PropertyPatterns, PatternsOfEveryKindAgreeWithPassByPassFilteringAndReportTheirLines) {
    RandomForms forms;
    std::mt19937 random(20261225);
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const std::array<std::optional<std::string>, 6> values = {std::nullopt, "x", "X", "'x'", "(", "Left"};
    int removing = 0;
    for (int round = 0; round < 5000; ++round) {
        const std::string bytes = forms.Bytes(forms.Lines());
        std::vector<NamePattern> patterns;
        for (const std::string& name : forms.Names()) {
            const auto match = static_cast<NameMatch>(pick(3));
            patterns.push_back(
                {name, match, match == NameMatch::Anywhere ? std::nullopt : values[pick(values.size())], std::nullopt});
        }
        std::string described;
        for (const NamePattern& p : patterns)
            described +=
                " [" + p.Name + "|" + std::to_string(static_cast<int>(p.Match)) + "|" + p.Value.value_or("-") + "]";
        SCOPED_TRACE(::testing::PrintToString(bytes) + " with" + described);

        TextLines lines;
        std::vector<std::size_t> offsets;
        FormLineReader reader(bytes);
        for (FormLine line; reader.Next(line);) {
            lines.emplace_back(line.Text);
            offsets.push_back(static_cast<std::size_t>(line.Text.data() - bytes.data()));
        }
        const Survivors expected = PassByPassSurvivors(lines, patterns);
        std::vector<RemovedLine> expectedRemoved;
        for (const Survivors::Gone& gone : expected.Removed)
            expectedRemoved.push_back({offsets[gone.Index], gone.Pattern, gone.InValue});

        FormTextBuilder kept;
        std::vector<RemovedLine> removed;
        const std::size_t count =
            PropertyPatterns(patterns, UpperCaseTable::Ascii()).FilterFormBytes(bytes, kept, &removed);
        ASSERT_EQ(count, expected.RemovedCount);
        ASSERT_EQ(kept.Build(), JoinFormText(LinesAt(lines, expected.Kept)));
        ASSERT_EQ(removed, expectedRemoved);
        if (count > 0) ++removing;
    }
    EXPECT_GT(removing, 100);
}

TEST(UpperCaseTable, AsciiMapsOnlyTheLowerCaseLetters) {
    const UpperCaseTable upper = UpperCaseTable::Ascii();
    for (int byte = 0; byte < 256; ++byte) {
        const int expected = byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte;
        EXPECT_EQ(upper(static_cast<unsigned char>(byte)), expected) << "byte " << byte;
    }
}

}  // namespace
}  // namespace strakel
