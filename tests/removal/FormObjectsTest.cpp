// The objects of a form text's properties: which class and kind a property's
// object has, read as far as each question needs.

#include "FormObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace strakel {
namespace {

// The object of the property that begins `line` (counted from 0) of `text`
// ("-" where there is none), as "CLASS KIND".
std::string ObjectOfLine(FormObjects& objects, const std::string& text, std::size_t line) {
    std::size_t at = 0;
    for (; line > 0; --line) at = text.find('\n', at) + 1;
    at = text.find_first_not_of(' ', at);
    const std::optional<FormObject> object = objects.OfPropertyAt(text.data() + at);
    if (!object) return "-";
    static constexpr const char* kKinds[] = {"other", "data module", "frame"};
    return std::string(object->Class) + " " + kKinds[static_cast<int>(object->Kind)];
}

struct ObjectsCase {
    const char* What;
    std::string Text;
    std::vector<std::size_t> Lines;    // asked in this order
    std::vector<std::string> Objects;  // the answers
};

TEST(FormObjects, TellEachPropertysObjectAsFarAsTheTextReads) {
    const std::string form =
        "object Form1: TForm1\n"     // 0
        "  Caption = 'x'\n"          // 1
        "  Hint = \n"                // 2
        "    'a'\n"                  // 3
        "  object Grid1: TDBGrid\n"  // 4
        "    Columns = <\n"          // 5
        "      item\n"               // 6
        "        Width = 64\n"       // 7
        "      end>\n"               // 8
        "    Tag = 1\n"              // 9
        "  end\n"                    // 10
        "  object Panel1: TPanel\n"  // 11
        "    Tag = 2\n"              // 12
        "  end\n"                    // 13
        "end\n";
    const ObjectsCase cases[] = {
        {"in text order", form, {1, 5, 9, 12}, {"TForm1 other", "TDBGrid other", "TDBGrid other", "TPanel other"}},
        // The first question reads up to its object's end; a later one
        // further on reads the text whole.
        {"the last first", form, {12, 1, 9}, {"TPanel other", "TForm1 other", "TDBGrid other"}},
        {"no property begins there", form, {3, 2}, {"-", "TForm1 other"}},
        {"a collection item is an object of its own", form, {7, 5}, {"-", "TDBGrid other"}},
        {"a data module, whatever its class",
         "object dmMain: TdmMain\n  OldCreateOrder = False\n  Height = 150\n  Width = 215\n  PixelsPerInch = 96\n"
         "  object Query1: TQuery\n    Left = 8\n  end\nend\n",
         {4, 6},
         {"TdmMain data module", "TQuery other"}},
        {"a data module needs its size",
         "object dmMain: TdmMain\n  Height = 150\n  PixelsPerInch = 96\nend\n",
         {2},
         {"TdmMain other"}},
        {"a frame by its place in the designer",
         "object Frame1: TFrame1\n  TabOrder = 0\n  DesignLeft = 3\nend\n",
         {2},
         {"TFrame1 frame"}},
        {"a child is never of either kind",
         "object Form1: TForm1\n  Caption = 'x'\n  object D: TD\n    Height = 1\n    Width = 1\n  end\nend\n",
         {3},
         {"TD other"}},
        {"a text that stops reading within the object's properties",
         "object dmMain: TdmMain\n  Height = 150\n  Width = 215\n  PixelsPerInch = 96\n  Tag = 'open\nend\n",
         {3, 4},
         {"TdmMain other", "-"}},
        // Its properties are known to be all where another object's begin.
        {"a text that stops reading after them",
         "object dmMain: TdmMain\n  Height = 150\n  Width = 215\n  PixelsPerInch = 96\n  object Q: TQ\n"
         "    Left = 1\n    Tag = 'open\n  end\nend\n",
         {3},
         {"TdmMain data module"}},
        {"a text that stops reading at the next object's first property",
         "object dmMain: TdmMain\n  Height = 150\n  Width = 215\n  PixelsPerInch = 96\n  object Q: TQ\n"
         "    Tag = 'open\n  end\nend\n",
         {3},
         {"TdmMain other"}},
    };
    for (const ObjectsCase& c : cases) {
        SCOPED_TRACE(c.What);
        FormObjects objects(c.Text);
        std::vector<std::string> answers;
        for (const std::size_t line : c.Lines) answers.push_back(ObjectOfLine(objects, c.Text, line));
        EXPECT_EQ(answers, c.Objects);
    }
}

TEST(FormObjects, ARulesClassTakesTheHeadersClassOrTheKind) {
    const FormObject button{"TButton", 1, ObjectKind::Other};
    const FormObject module{"TdmMain", 0, ObjectKind::DataModule};
    const FormObject frame{"TfraEdit", 0, ObjectKind::Frame};
    struct {
        const char* Rule;
        const FormObject& Object;
        bool Takes;
    } cases[] = {
        {"TButton", button, true},       {"tbutton", button, true},     {"TBut", button, false},
        {"TBut*", button, true},         {"TButtons*", button, false},  {"T*", button, true},
        {"TDataModule", module, true},   {"TDataModule", frame, false}, {"TDataModule", button, false},
        {"TFrame", frame, true},         {"TFrame", module, false},     {"TdmMain", module, true},
        {"TDataModule*", module, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rule);
        EXPECT_EQ(ClassTakes(c.Rule, c.Object), c.Takes);
    }
}

}  // namespace
}  // namespace strakel
