#pragma once
// The main window as the design draws it, for the tests of both windows
// (Qt and Win32): what each key does with the focus on each control, and
// where every control sits at 96 pixels per inch. Each window's tests send
// the keys in their toolkit's terms and look for the effect; the tables are
// written out from the design, not taken from the window's own rules.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace strakel::testing {

enum class TestKey { Enter, KeypadEnter, Space, Escape, Tab, Left, Up, Right, Down, LetterA };

struct HeldKeys {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
};

inline constexpr HeldKeys NoKeyHeld{};
inline constexpr HeldKeys ShiftHeld{.Shift = true};
inline constexpr HeldKeys CtrlHeld{.Ctrl = true};
inline constexpr HeldKeys AltHeld{.Alt = true};

// What one key did to the window; at most one of these.
enum class KeyEffect {
    Nothing,
    PressesClose,  // the window closes, without a run
    PressesStart,  // a run starts (over a missing folder: one warning box)
    TogglesCheckBox,
    TypesBlank,     // into edPath (replacing its selected text) or mPropList
    TypesLetter,    // "a", likewise
    StartsNewLine,  // mPropList has one line more
};

struct KeyRow {
    std::string_view Focus;  // the control that has the focus
    TestKey Key;
    HeldKeys Held;
    KeyEffect Effect;
    std::string_view FocusAfter;  // empty: the focus stays where it was
};

// The name of a row for a test list: "mPropList_CtrlEnter".
inline std::string KeyRowName(const KeyRow& row) {
    static constexpr std::array<std::string_view, 10> keyNames = {"Enter", "KeypadEnter", "Space", "Escape", "Tab",
                                                                  "Left",  "Up",          "Right", "Down",   "A"};
    std::string name = std::string(row.Focus) + "_";
    if (row.Held.Shift) name += "Shift";
    if (row.Held.Ctrl) name += "Ctrl";
    if (row.Held.Alt) name += "Alt";
    return name + std::string(keyNames[static_cast<std::size_t>(row.Key)]);
}

inline const std::vector<KeyRow>& MainFormKeyRows() {
    using enum TestKey;
    using enum KeyEffect;
    static const std::vector<KeyRow> rows = {
        // Enter, Space and Escape on each control that takes the focus.
        {"edPath", Enter, NoKeyHeld, PressesClose, ""},
        {"edPath", KeypadEnter, NoKeyHeld, PressesClose, ""},
        {"edPath", Space, NoKeyHeld, TypesBlank, ""},
        {"edPath", Escape, NoKeyHeld, Nothing, ""},
        {"chbxSubFolders", Enter, NoKeyHeld, PressesClose, ""},
        {"chbxSubFolders", Space, NoKeyHeld, TogglesCheckBox, ""},
        {"chbxSubFolders", Escape, NoKeyHeld, Nothing, ""},
        {"mPropList", Enter, NoKeyHeld, StartsNewLine, ""},
        {"mPropList", Space, NoKeyHeld, TypesBlank, ""},
        {"mPropList", Escape, NoKeyHeld, Nothing, ""},
        {"Button2", Enter, NoKeyHeld, PressesStart, ""},
        {"Button2", Space, NoKeyHeld, PressesStart, ""},
        {"Button2", Escape, NoKeyHeld, Nothing, ""},
        {"Button1", Enter, NoKeyHeld, PressesClose, ""},
        {"Button1", Space, NoKeyHeld, PressesClose, ""},
        {"Button1", Escape, NoKeyHeld, Nothing, ""},
        {"Memo1", Enter, NoKeyHeld, Nothing, ""},
        {"Memo1", Space, NoKeyHeld, Nothing, ""},
        {"Memo1", Escape, NoKeyHeld, Nothing, ""},
        // Enter presses a button only while Shift, Ctrl and Alt are up.
        {"edPath", Enter, ShiftHeld, Nothing, ""},
        {"edPath", Enter, CtrlHeld, Nothing, ""},
        {"edPath", Enter, AltHeld, Nothing, ""},
        {"chbxSubFolders", Enter, ShiftHeld, Nothing, ""},
        {"chbxSubFolders", Enter, AltHeld, Nothing, ""},
        {"Button2", Enter, ShiftHeld, Nothing, ""},
        {"Button2", Enter, CtrlHeld, Nothing, ""},
        {"Button1", Enter, ShiftHeld, Nothing, ""},
        {"Button1", Enter, CtrlHeld, Nothing, ""},
        {"Button1", Enter, AltHeld, Nothing, ""},
        // The names memo takes Enter as a new line, also with Shift or
        // Ctrl held.
        {"mPropList", Enter, ShiftHeld, StartsNewLine, ""},
        {"mPropList", Enter, CtrlHeld, StartsNewLine, ""},
        // No control has a keyboard shortcut: Alt with a letter types
        // nothing; without Alt the letter is typed.
        {"edPath", LetterA, NoKeyHeld, TypesLetter, ""},
        {"edPath", LetterA, AltHeld, Nothing, ""},
        {"mPropList", LetterA, NoKeyHeld, TypesLetter, ""},
        {"mPropList", LetterA, AltHeld, Nothing, ""},
        {"chbxSubFolders", LetterA, AltHeld, Nothing, ""},
        {"Button2", LetterA, AltHeld, Nothing, ""},
        // On the buttons and the check box the arrows move the focus along
        // the tab order while Alt is up; elsewhere they move the caret.
        {"chbxSubFolders", Right, NoKeyHeld, Nothing, "mPropList"},
        {"chbxSubFolders", Down, NoKeyHeld, Nothing, "mPropList"},
        {"chbxSubFolders", Left, NoKeyHeld, Nothing, "edPath"},
        {"chbxSubFolders", Up, NoKeyHeld, Nothing, "edPath"},
        {"chbxSubFolders", Down, AltHeld, Nothing, ""},
        {"Button2", Right, NoKeyHeld, Nothing, "Button1"},
        {"Button2", Left, NoKeyHeld, Nothing, "mPropList"},
        {"Button2", Up, NoKeyHeld, Nothing, "mPropList"},
        {"Button2", Left, AltHeld, Nothing, ""},
        {"Button1", Down, NoKeyHeld, Nothing, "Memo1"},
        {"Button1", Up, NoKeyHeld, Nothing, "Button2"},
        {"Button1", Left, NoKeyHeld, Nothing, "Button2"},
        {"Button1", Right, AltHeld, Nothing, ""},
        {"edPath", Right, NoKeyHeld, Nothing, ""},
        {"mPropList", Down, NoKeyHeld, Nothing, ""},
        {"Memo1", Up, NoKeyHeld, Nothing, ""},
        // Tab leaves every control, a memo too, and wraps round; with Ctrl
        // it moves nothing.
        {"Memo1", Tab, NoKeyHeld, Nothing, "edPath"},
        {"mPropList", Tab, NoKeyHeld, Nothing, "Button2"},
        {"edPath", Tab, ShiftHeld, Nothing, "Memo1"},
        {"edPath", Tab, CtrlHeld, Nothing, ""},
        {"mPropList", Tab, CtrlHeld, Nothing, ""},
        {"Button2", Tab, CtrlHeld, Nothing, ""},
    };
    return rows;
}

// Every control's place at 96 pixels per inch: left, top, width, height.
struct DesignBox {
    std::string_view Name;
    int Left, Top, Width, Height;
};

inline constexpr std::array<DesignBox, 11> MainFormDesignBoxes = {{
    {"Memo1", 8, 8, 449, 155},
    {"Label1", 8, 168, 32, 13},
    {"edPath", 8, 184, 449, 21},
    {"chbxSubFolders", 8, 208, 129, 17},
    {"Label2", 8, 232, 168, 13},
    {"mPropList", 8, 248, 369, 89},
    {"Button2", 384, 248, 75, 25},
    {"Button1", 384, 280, 75, 25},
    {"Shape1", 416, 312, 41, 9},
    {"Shape2", 416, 320, 41, 9},
    {"Shape3", 416, 328, 41, 9},
}};

inline constexpr int DesignClientWidth = 464;
inline constexpr int DesignClientHeight = 343;

}  // namespace strakel::testing
