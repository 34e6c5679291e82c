#pragma once
// Seeded generator of form text in the shapes the form designer writes, shared
// by the filter benchmark and the tree generator so that both work on the
// same kind of text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace strakel::bench {

using Lines = std::vector<std::string>;

// What the form designer rewrites on every save: the names users remove.
inline constexpr std::array<std::string_view, 10> kDesignerNoise = {
    "ExplicitLeft",  "ExplicitTop", "ExplicitWidth",  "ExplicitHeight", "DesignSize",
    "PixelsPerInch", "TextHeight",  "OldCreateOrder", "Font.Charset",   "StyleElements",
};

// One-line properties that objects carry besides their position.
struct SimpleProperty {
    std::string_view Name;
    std::string_view Value;
};
inline constexpr std::array<SimpleProperty, 92> kSimpleProperties = {{
    {"Align", "alClient"},
    {"Alignment", "taRightJustify"},
    {"Anchors", "[akLeft, akTop, akRight]"},
    {"AutoSize", "False"},
    {"BevelInner", "bvLowered"},
    {"BevelOuter", "bvNone"},
    {"BiDiMode", "bdLeftToRight"},
    {"BorderStyle", "bsNone"},
    {"BorderWidth", "4"},
    {"Color", "clBtnFace"},
    {"Constraints.MinHeight", "120"},
    {"Constraints.MinWidth", "200"},
    {"Ctl3D", "False"},
    {"Cursor", "crHandPoint"},
    {"DataField", "'CUSTOMER_NAME'"},
    {"DataSource", "dsCustomers"},
    {"DefaultRowHeight", "17"},
    {"DoubleBuffered", "True"},
    {"DragCursor", "crDrag"},
    {"DragKind", "dkDock"},
    {"DragMode", "dmAutomatic"},
    {"DropDownCount", "12"},
    {"EditMask", "'!99/99/0000;1;_'"},
    {"Enabled", "False"},
    {"FixedCols", "0"},
    {"FocusControl", "edName"},
    {"Font.Color", "clWindowText"},
    {"Font.Height", "-11"},
    {"Font.Name", "'MS Sans Serif'"},
    {"Font.Style", "[fsBold]"},
    {"HelpContext", "1020"},
    {"HideSelection", "False"},
    {"Hint", "'Opens the selected record'"},
    {"ImageIndex", "3"},
    {"Images", "ImageList1"},
    {"ItemHeight", "13"},
    {"ItemIndex", "0"},
    {"Kind", "bkOK"},
    {"Layout", "tlCenter"},
    {"MaxLength", "40"},
    {"ModalResult", "1"},
    {"MultiSelect", "True"},
    {"NumGlyphs", "2"},
    {"OnChange", "edNameChange"},
    {"OnClick", "Button1Click"},
    {"OnCloseQuery", "FormCloseQuery"},
    {"OnCreate", "FormCreate"},
    {"OnDblClick", "ListBox1DblClick"},
    {"OnEnter", "edNameEnter"},
    {"OnExit", "edNameExit"},
    {"OnKeyDown", "FormKeyDown"},
    {"OnResize", "FormResize"},
    {"OnShow", "FormShow"},
    {"Options", "[dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines]"},
    {"ParentBiDiMode", "False"},
    {"ParentColor", "False"},
    {"ParentCtl3D", "False"},
    {"ParentFont", "False"},
    {"ParentShowHint", "False"},
    {"PasswordChar", "'*'"},
    {"PopupMenu", "PopupMenu1"},
    {"Position", "poScreenCenter"},
    {"ReadOnly", "True"},
    {"RowCount", "12"},
    {"ScrollBars", "ssVertical"},
    {"ShowHint", "True"},
    {"SimplePanel", "True"},
    {"Sorted", "True"},
    {"Spacing", "6"},
    {"State", "cbChecked"},
    {"Stretch", "True"},
    {"Style", "csDropDownList"},
    {"TabOrder", "7"},
    {"TabStop", "False"},
    {"Tag", "12"},
    {"Transparent", "True"},
    {"ViewStyle", "vsReport"},
    {"Visible", "False"},
    {"WantReturns", "False"},
    {"WindowState", "wsMaximized"},
    {"WordWrap", "False"},
    {"TitleFont.Name", "'Tahoma'"},
    {"TitleFont.Height", "-11"},
    {"TitleFont.Color", "clNavy"},
    {"Margins.Left", "8"},
    {"Margins.Top", "4"},
    {"AlignWithMargins", "True"},
    {"GroupIndex", "1"},
    {"Down", "True"},
    {"Flat", "True"},
    {"Default", "True"},
    {"Cancel", "True"},
}};

class FormTextGenerator {
public:
    explicit FormTextGenerator(std::uint32_t seed) : random_(seed) {}

    // One form of about `targetBytes` bytes on disk (CR LF counted). Without
    // designer noise the text holds none of kDesignerNoise's properties, like
    // a form that was cleaned before.
    Lines Generate(std::string_view formName, std::size_t targetBytes, bool designerNoise) {
        lines_.clear();
        bytes_ = 0;
        noise_ = designerNoise;
        Add(0, "object " + std::string(formName) + ": T" + std::string(formName));
        AddPosition(1);
        Add(1, "Caption = 'Customer records'");
        Add(1, "ClientHeight = " + Number(200, 900));
        Add(1, "ClientWidth = " + Number(300, 1200));
        AddNoise(1, "Font.Charset = DEFAULT_CHARSET");
        Add(1, "Font.Height = -11");
        Add(1, "Font.Name = 'MS Sans Serif'");
        AddNoise(1, "OldCreateOrder = False");
        AddNoise(1, "PixelsPerInch = 96");
        AddNoise(1, "TextHeight = 13");
        while (bytes_ < targetBytes) AddObject(1);
        Add(0, "end");
        return std::move(lines_);
    }

    std::size_t Pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }
    bool Chance(int percent) { return static_cast<int>(Pick(100)) < percent; }
    std::mt19937& Random() { return random_; }

private:
    static constexpr std::array<std::string_view, 12> kClasses = {
        "TPanel",  "TButton",  "TEdit",     "TLabel",    "TMemo",     "TSpeedButton",
        "TDBGrid", "TListBox", "TGroupBox", "TCheckBox", "TComboBox", "TListView",
    };

    std::string Number(int low, int high) {
        return std::to_string(std::uniform_int_distribution<int>(low, high)(random_));
    }

    void Add(int depth, std::string_view text) {
        std::string line(static_cast<std::size_t>(depth) * 2, ' ');
        line += text;
        bytes_ += line.size() + 2;
        lines_.push_back(std::move(line));
    }

    void AddNoise(int depth, std::string_view text) {
        if (noise_) Add(depth, text);
    }

    void AddPosition(int depth) {
        static constexpr std::array<std::string_view, 4> kEdges = {"Left", "Top", "Width", "Height"};
        for (std::string_view edge : kEdges) {
            const std::string value = Number(0, 800);
            Add(depth, std::string(edge) + " = " + value);
            if (Chance(60)) AddNoise(depth, "Explicit" + std::string(edge) + " = " + value);
        }
    }

    void AddObject(int depth) {
        const std::string className(kClasses[Pick(kClasses.size())]);
        Add(depth, "object " + className.substr(1) + Number(1, 99) + ": " + className);
        const int inner = depth + 1;
        AddPosition(inner);
        if (Chance(50)) Add(inner, "Caption = '&" + className.substr(1) + " " + Number(1, 500) + "'");
        if (noise_ && Chance(30)) AddMultiLine(inner, "DesignSize", '(', {Number(50, 600), Number(20, 400)}, ')');
        if (Chance(25)) AddNoise(inner, "Font.Charset = DEFAULT_CHARSET");
        if (Chance(20)) AddNoise(inner, "StyleElements = [seFont, seClient, seBorder]");
        for (std::size_t count = Pick(8); count > 0; --count) {
            const SimpleProperty& property = kSimpleProperties[Pick(kSimpleProperties.size())];
            Add(inner, std::string(property.Name) + " = " + std::string(property.Value));
        }
        if (className == "TMemo" || className == "TListBox" || className == "TComboBox") AddStrings(inner);
        if (className == "TSpeedButton" || Chance(3)) AddGlyph(inner);
        if (className == "TDBGrid" || className == "TListView") AddColumns(inner);
        if ((className == "TPanel" || className == "TGroupBox") && depth < 5)
            for (std::size_t children = 1 + Pick(4); children > 0; --children) AddObject(inner);
        Add(depth, "end");
    }

    // "Name = (" or "Name = {", then one row a line, the last row ending with
    // the closer.
    void AddMultiLine(int depth, std::string_view name, char opener, Lines rows, char closer) {
        Add(depth, std::string(name) + " = " + opener);
        rows.back() += closer;
        for (const std::string& row : rows) Add(depth + 1, row);
    }

    void AddStrings(int depth) {
        Lines items(1 + Pick(12));
        for (std::string& item : items) item = "'Line " + Number(1, 9999) + " of the default text'";
        AddMultiLine(depth, "Lines.Strings", '(', std::move(items), ')');
    }

    void AddGlyph(int depth) {
        static constexpr std::string_view kHex = "0123456789ABCDEF";
        Lines rows(4 + Pick(40));
        for (std::string& row : rows)
            for (int digit = 0; digit < 64; ++digit) row += kHex[Pick(kHex.size())];
        AddMultiLine(depth, "Glyph.Data", '{', std::move(rows), '}');
    }

    // A collection value: its items go with it when it is removed, and are
    // tested line by line otherwise.
    void AddColumns(int depth) {
        Add(depth, "Columns = <");
        for (std::size_t count = 1 + Pick(6); count > 0; --count) {
            Add(depth + 1, "item");
            Add(depth + 2, "Expanded = False");
            Add(depth + 2, "FieldName = 'FIELD_" + Number(1, 60) + "'");
            Add(depth + 2, "Title.Caption = 'Column " + Number(1, 60) + "'");
            Add(depth + 2, "Width = " + Number(40, 200));
            Add(depth + 1, count == 1 ? "end>" : "end");
        }
    }

    std::mt19937 random_;
    Lines lines_;
    std::size_t bytes_ = 0;
    bool noise_ = true;
};

}  // namespace strakel::bench
