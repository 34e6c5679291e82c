#pragma once
// The rules both windows follow, as plain functions over numbers and
// strings: how the layout scales with the height of the window's text, how
// high the edit box is, where the window opens, which shown lines of the
// names memo the run gets, and what each key does on each control. The Qt
// window (Linux) and the Win32 window (Windows) ask these instead of
// writing the rules themselves; the toolkits only measure and carry out.

#include "MainFormDefinition.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace strakel::ui {

// --- Controls by name ------------------------------------------------------

// The place of a control in ControlBoxes; the Win32 window derives its
// controls' identifiers from it.
constexpr std::size_t ControlIndex(std::string_view name) {
    for (std::size_t i = 0; i < ControlBoxes.size(); ++i)
        if (ControlBoxes[i].Name == name) return i;
    throw std::out_of_range("no control of that name");
}

// The six controls that take the focus, in tab order (the first six of
// ControlBoxes).
enum class FocusControl { edPath, chbxSubFolders, mPropList, Button2, Button1, Memo1 };
inline constexpr std::size_t FocusControlCount = 6;

constexpr std::string_view NameOf(FocusControl control) { return ControlBoxes[static_cast<std::size_t>(control)].Name; }
static_assert(NameOf(FocusControl::edPath) == "edPath" && NameOf(FocusControl::chbxSubFolders) == "chbxSubFolders" &&
              NameOf(FocusControl::mPropList) == "mPropList" && NameOf(FocusControl::Button2) == "Button2" &&
              NameOf(FocusControl::Button1) == "Button1" && NameOf(FocusControl::Memo1) == "Memo1");

constexpr std::optional<FocusControl> FocusControlNamed(std::string_view name) {
    for (std::size_t i = 0; i < FocusControlCount; ++i)
        if (ControlBoxes[i].Name == name) return static_cast<FocusControl>(i);
    return std::nullopt;
}

// --- Scaling -------------------------------------------------------------------

// An edge of the 96 pixels per inch layout on a screen where the text "0"
// in the window's font is textHeight pixels high, to the nearest pixel.
constexpr int ScaledEdge(int edge, int textHeight) {
    return (edge * textHeight + DesignTextHeight / 2) / DesignTextHeight;
}

struct Edges {
    int Left, Top, Right, Bottom;

    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr bool operator==(const Edges&) const = default;
};

// Each edge scaled on its own, so that a width or height is the difference
// of its scaled edges; with the design's text height nothing moves.
constexpr Edges ScaledBox(int left, int top, int width, int height, int textHeight) {
    return {ScaledEdge(left, textHeight), ScaledEdge(top, textHeight), ScaledEdge(left + width, textHeight),
            ScaledEdge(top + height, textHeight)};
}

constexpr Edges ScaledBox(const ControlBox& box, int textHeight) {
    return ScaledBox(box.Left, box.Top, box.Width, box.Height, textHeight);
}

constexpr Edges ScaledClientArea(int textHeight) { return ScaledBox(0, 0, ClientWidth, ClientHeight, textHeight); }

// The edit box's height follows its font: one line of its text, as the
// toolkit lays it out (the height of "0" that the scaling measures), plus
// 8 pixels of border and margin; 21 pixels for the design's 13.
constexpr int EditBoxHeight(int lineHeight) { return lineHeight + 8; }

// --- Centring ------------------------------------------------------------------

// Where the window's frame starts along one axis of the screen: centred,
// but never before the screen's start (a window larger than the screen
// reaches past its far side).
constexpr int CentredStart(int screenStart, int screenLength, int windowLength) {
    return screenStart + std::max(0, (screenLength - windowLength) / 2);
}

// --- Lines ---------------------------------------------------------------------

// The lines as one text, the separator between them and none after the last.
template <typename Lines>
std::string JoinLines(const Lines& lines, std::string_view separator) {
    std::string text;
    bool first = true;
    for (std::string_view line : lines) {
        if (!first) text.append(separator);
        text.append(line);
        first = false;
    }
    return text;
}

// The names the run gets from the lines the names memo shows, from the top:
// every line, empty and blank ones too, but a last empty line, which only
// shows that the text ends with a line break. An empty memo shows one empty
// line and gives no names.
inline std::vector<std::string> NamesOfShownLines(std::vector<std::string> shownLines) {
    if (!shownLines.empty() && shownLines.back().empty()) shownLines.pop_back();
    return shownLines;
}

// --- Keys ----------------------------------------------------------------------

enum class Key {
    Enter,  // either Enter key
    Space,
    Escape,
    Tab,
    Left,
    Up,
    Right,
    Down,
    Character,  // a key that types a character
    Other,      // a key the rules leave to the control: Home, Backspace, F1...
};

struct KeyModifiers {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
};

enum class KeyAction {
    ControlsOwn,         // the control does what its kind does: types, moves
                         // the caret, toggles, a button presses itself on Space
    PressDefaultButton,  // Close
    PressFocusedButton,
    StartNewLine,  // a line break of its own: a new name
    FocusNext,     // in tab order, wrapping round
    FocusPrevious,
    Nothing,  // the key is taken and does nothing
};

// What a key does with the focus on a control.
//   Enter presses the focused button, or on any other control the default
// button (Close), only while Shift, Ctrl and Alt are up; the names memo
// takes Enter as a new line whatever is held with it but Alt, and the help
// memo, read-only, takes it and changes nothing. No button has the cancel
// role, so Escape does nothing. Tab and Shift+Tab move the focus only while
// Ctrl and Alt are up. On a button or the check box the arrows move the
// focus along the tab order while Alt is up; in the edit box and the memos
// they move the caret. No control has a keyboard shortcut, so Alt with a
// key types nothing and presses nothing; Ctrl+Alt is AltGr on many
// keyboards, and types the character it gives as the control would.
constexpr KeyAction ActionOfKey(FocusControl focus, Key key, KeyModifiers held) {
    const bool isButton = focus == FocusControl::Button2 || focus == FocusControl::Button1;
    const bool isEdit =
        focus == FocusControl::edPath || focus == FocusControl::mPropList || focus == FocusControl::Memo1;
    if (key == Key::Character || key == Key::Space) {
        if (held.Alt && !held.Ctrl) return KeyAction::Nothing;
        return KeyAction::ControlsOwn;
    }
    if (key == Key::Other) return KeyAction::ControlsOwn;
    if (held.Alt) return KeyAction::Nothing;
    switch (key) {
    case Key::Enter:
        if (focus == FocusControl::mPropList) return KeyAction::StartNewLine;
        if (focus == FocusControl::Memo1 || held.Shift || held.Ctrl) return KeyAction::Nothing;
        return isButton ? KeyAction::PressFocusedButton : KeyAction::PressDefaultButton;
    case Key::Escape: return KeyAction::Nothing;
    case Key::Tab:
        if (held.Ctrl) return KeyAction::Nothing;
        return held.Shift ? KeyAction::FocusPrevious : KeyAction::FocusNext;
    case Key::Left:
    case Key::Up: return isEdit ? KeyAction::ControlsOwn : KeyAction::FocusPrevious;
    case Key::Right:
    case Key::Down: return isEdit ? KeyAction::ControlsOwn : KeyAction::FocusNext;
    default: return KeyAction::ControlsOwn;
    }
}

}  // namespace strakel::ui
