// Drives the real Win32 window in this process: its frame, layout, texts and
// defaults, the key table with keys sent as input, the names as the memo
// shows them, and whole runs over temporary folders with their message
// boxes read and dismissed as a user would.

#include "Host.h"
#include "MainFormDefinition.h"
#include "MainFormKeyTable.h"
#include "Strakel_MainForm_Unit.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace strakel::testing;

int ScreenPixelsPerInch() {
    HDC screen = GetDC(nullptr);
    const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return pixelsPerInch;
}

RECT ClientRectOf(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

DWORD ButtonType(HWND button) { return static_cast<DWORD>(GetWindowLongA(button, GWL_STYLE)) & BS_TYPEMASK; }

std::pair<DWORD, DWORD> SelectionOf(HWND edit) {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

// The design's name of a control of the window.
std::string NameOfControl(const TfrmStrakel_MainForm& form, HWND control) {
    for (const DesignBox& box : MainFormDesignBoxes)
        if (form.ControlNamed(box.Name) == control) return std::string(box.Name);
    return control == form.Handle() ? "the window" : "another window";
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application.ShowMainForm();
        // The window comes up active, with the focus in edPath.
        ASSERT_TRUE(Loop.PumpUntil([&] { return GetForegroundWindow() == Form.Handle() && GetFocus() == Form.edPath; }))
            << "the window never took the focus";
        Loop.Settle(100ms);
    }

    HWND Control(std::string_view name) const {
        HWND control = Form.ControlNamed(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    std::string NameOf(HWND control) const { return NameOfControl(Form, control); }

    // Puts the focus where a user's Tab presses would.
    void FocusByKeyboard(HWND control) {
        for (int presses = 0; GetFocus() != control && presses < 6; ++presses) {
            PressKeys({VK_TAB});
            Loop.PumpUntil([] { return false; }, 100ms);
        }
        ASSERT_EQ(NameOf(GetFocus()), NameOf(control));
    }

    // Presses Start the way a user would: a click on it.
    void ClickStart() { ClickAt(Form.Button2, {37, 12}); }

    // Or: Tab to it and Space.
    void PressStartByKeyboard() {
        FocusByKeyboard(Form.Button2);
        PressKeys({VK_SPACE});
    }

    // The boxes of a run started by the keyboard, once the first has come
    // and the window has settled; none when no box came.
    std::vector<ShownBox> BoxesOfARunStartedByKeyboard() {
        BoxWatcher boxes;
        PressStartByKeyboard();
        EXPECT_TRUE(Loop.PumpUntil([&] { return boxes.Count() >= 1; }));
        Loop.Settle();
        return boxes.Boxes();
    }

    // The boxes of a run started by a click, once `count` have come and the
    // window has settled.
    std::vector<ShownBox> BoxesOfARunStartedByClick(std::size_t count) {
        BoxWatcher boxes;
        ClickStart();
        EXPECT_TRUE(Loop.PumpUntil([&] { return boxes.Count() >= count; })) << boxes.Count() << " boxes";
        Loop.Settle();
        return boxes.Boxes();
    }

    TStrakelApplication Application{GetModuleHandleA(nullptr)};
    TfrmStrakel_MainForm Form{Application};
    TestLoop Loop{Application};
};

// --- The window as it opens ----------------------------------------------

TEST_F(MainFormTest, ClientAreaAndEveryControlSitAtTheirPixelsAt96Dpi) {
    const int pixelsPerInch = ScreenPixelsPerInch();
    if (pixelsPerInch != 96) GTEST_SKIP() << "the screen has " << pixelsPerInch << " pixels per inch";

    RECT client{};
    GetClientRect(Form.Handle(), &client);
    EXPECT_EQ(client.right, 464);
    EXPECT_EQ(client.bottom, 343);

    for (const DesignBox& box : MainFormDesignBoxes) {
        const RECT rect = ClientRectOf(Control(box.Name));
        EXPECT_EQ(rect.left, box.Left) << box.Name;
        EXPECT_EQ(rect.top, box.Top) << box.Name;
        EXPECT_EQ(rect.right - rect.left, box.Width) << box.Name;
        EXPECT_EQ(rect.bottom - rect.top, box.Height) << box.Name;
    }
}

// At any density: the client area and every control's edges are the 96
// pixels per inch layout times T / 13, T the height of "0" in the window's
// font on this screen; the labels then take the size of their text and the
// edit box the height of its font. The window tests run once more on a
// screen of STRAKEL_WINE_DPI pixels per inch, which wine-run gives them.
TEST_F(MainFormTest, ClientAreaAndEveryEdgeScaleByTheHeightOfZeroInTheWindowsFont) {
    const int pixelsPerInch = ScreenPixelsPerInch();
    if (const char* requested = std::getenv("STRAKEL_WINE_DPI")) {
        ASSERT_EQ(pixelsPerInch, std::atoi(requested)) << "the screen's density is not the one asked for";
    }

    HDC dc = GetDC(Form.Handle());
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(Form.edPath, WM_GETFONT, 0, 0)));
    SIZE zero{};
    GetTextExtentPoint32A(dc, "0", 1, &zero);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    const auto textSize = [&](HWND label) {
        const std::string text = TextOf(label);
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size;
    };
    const SIZE label1 = textSize(Form.Label1);
    const SIZE label2 = textSize(Form.Label2);
    SelectObject(dc, previous);
    ReleaseDC(Form.Handle(), dc);

    const int textHeight = zero.cy;
    if (pixelsPerInch == 96) {
        EXPECT_EQ(textHeight, 13) << "at 96 pixels per inch nothing scales";
    }
    const auto scaled = [textHeight](int edge) { return MulDiv(edge, textHeight, 13); };

    RECT client{};
    GetClientRect(Form.Handle(), &client);
    EXPECT_EQ(client.right, scaled(464)) << "T = " << textHeight;
    EXPECT_EQ(client.bottom, scaled(343)) << "T = " << textHeight;

    const std::map<std::string, SIZE> labels = {{"Label1", label1}, {"Label2", label2}};
    for (const DesignBox& box : MainFormDesignBoxes) {
        const RECT rect = ClientRectOf(Control(box.Name));
        const std::string name = std::string(box.Name) + ", T = " + std::to_string(textHeight);
        EXPECT_EQ(rect.left, scaled(box.Left)) << name;
        EXPECT_EQ(rect.top, scaled(box.Top)) << name;
        if (const auto label = labels.find(std::string(box.Name)); label != labels.end()) {
            EXPECT_EQ(rect.right - rect.left, label->second.cx) << name;
            EXPECT_EQ(rect.bottom - rect.top, label->second.cy) << name;
            continue;
        }
        EXPECT_EQ(rect.right, scaled(box.Left + box.Width)) << name;
        if (std::string(box.Name) == "edPath") {
            EXPECT_EQ(rect.bottom - rect.top, metrics.tmHeight + 8) << name;
        } else {
            EXPECT_EQ(rect.bottom, scaled(box.Top + box.Height)) << name;
        }
    }
}

TEST_F(MainFormTest, FixedDialogFrameWithCloseBoxAndAMenuOfMoveAndClose) {
    const auto style = static_cast<DWORD>(GetWindowLongA(Form.Handle(), GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongA(Form.Handle(), GWL_EXSTYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    EXPECT_NE(exStyle & WS_EX_DLGMODALFRAME, 0u);
    EXPECT_EQ(TextOf(Form.Handle()), "Delphi DFM Property remover");

    HMENU menu = GetSystemMenu(Form.Handle(), FALSE);
    std::vector<UINT> commands;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) commands.push_back(GetMenuItemID(menu, i));
    EXPECT_EQ(commands, (std::vector<UINT>{SC_MOVE, SC_CLOSE}));

    // No icon in the frame; the task bar entry is the application's, with
    // its title and the program icon, and it owns the window.
    EXPECT_EQ(SendMessageA(Form.Handle(), WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_EQ(SendMessageA(Form.Handle(), WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_EQ(GetWindow(Form.Handle(), GW_OWNER), Application.Handle());
    EXPECT_EQ(TextOf(Application.Handle()), "Strakel");
    EXPECT_NE(GetClassLongPtrA(Application.Handle(), GCLP_HICON), 0u);
    EXPECT_TRUE(IsWindowVisible(Application.Handle()));
}

TEST_F(MainFormTest, OpensCentredOnTheScreenWithItsFrame) {
    RECT frame{};
    GetWindowRect(Form.Handle(), &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    EXPECT_EQ(frame.left, std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2));
    EXPECT_EQ(frame.top, std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2));
}

TEST_F(MainFormTest, TextsAndDefaults) {
    EXPECT_EQ(TextOf(Form.edPath), "c:\\my project");
    EXPECT_EQ(SelectionOf(Form.edPath), (std::pair<DWORD, DWORD>{0, 13})) << "the folder text is selected";
    EXPECT_EQ(SendMessageA(Form.chbxSubFolders, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(TextOf(Form.chbxSubFolders), "Scan subdirectories");
    EXPECT_EQ(TextOf(Form.mPropList), "PropertyName1\r\nPropertyName2\r\n...\r\nPropertyNameN");
    EXPECT_EQ(TextOf(Form.Label1), "Folder:");
    EXPECT_EQ(TextOf(Form.Label2), "Names of properties to be removed:");
    EXPECT_EQ(TextOf(Form.Button2), "Start");
    EXPECT_EQ(TextOf(Form.Button1), "Close");
    EXPECT_EQ(ButtonType(Form.Button1), static_cast<DWORD>(BS_DEFPUSHBUTTON)) << "Close is the default button";
    EXPECT_EQ(ButtonType(Form.Button2), static_cast<DWORD>(BS_PUSHBUTTON));

    const std::string help = TextOf(Form.Memo1);
    EXPECT_EQ(help.rfind("Some times you need to delete one or more properties from Delphi DFM files.\r\n"
                         "Not an easy task if your project consists of hundreds of them.\r\n\r\n",
                         0),
              0u);
    EXPECT_NE(help.find("\r\nFor every changed file utility will create backup copy in the same folder.\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(CountOf(help, "\r\n"), 12u) << "thirteen lines";
    EXPECT_TRUE(help.ends_with("\r\n \r\n ")) << "two lines holding a single blank close it";
    EXPECT_NE(GetWindowLongA(Form.Memo1, GWL_STYLE) & ES_READONLY, 0);

    // Every control in "MS Sans Serif", 8 points: 11 pixels at 96 dpi.
    for (const char* name :
         {"edPath", "Label1", "mPropList", "Button2", "chbxSubFolders", "Memo1", "Label2", "Button1"}) {
        LOGFONTA font{};
        const auto handle = reinterpret_cast<HFONT>(SendMessageA(Control(name), WM_GETFONT, 0, 0));
        ASSERT_NE(handle, nullptr) << name;
        GetObjectA(handle, sizeof font, &font);
        EXPECT_STREQ(font.lfFaceName, "MS Sans Serif") << name;
        EXPECT_EQ(font.lfHeight, -MulDiv(8, ScreenPixelsPerInch(), 72)) << name;
        EXPECT_EQ(font.lfWeight, FW_NORMAL) << name;
    }
}

TEST_F(MainFormTest, ColoursOfTheHelpMemoTheShapesAndTheBackground) {
    Loop.PumpUntil([] { return false; }, 300ms);
    HDC dc = GetDC(Form.Handle());
    const auto pixel = [&](int x, int y) { return GetPixel(dc, x, y); };
    const COLORREF white = RGB(255, 255, 255);
    const COLORREF red = RGB(255, 0, 0);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    struct Sample {
        const char* What;
        int X, Y;
        COLORREF Colour;
    } const samples[] = {
        {"Shape1, top left", 416, 312, white},   {"Shape1, bottom right", 455, 319, white},
        {"Shape2, top left", 416, 320, red},     {"Shape2, bottom right", 455, 327, red},
        {"Shape3, top left", 416, 328, white},   {"Shape3, bottom right", 455, 335, white},
        {"right of the shapes", 456, 320, face}, {"below the shapes", 430, 336, face},
        {"the window", 200, 175, face},          {"Memo1, empty corner", 450, 157, RGB(0xE6, 0xE4, 0xCC)},
    };
    for (const Sample& sample : samples) EXPECT_EQ(pixel(sample.X, sample.Y), sample.Colour) << sample.What;
    ReleaseDC(Form.Handle(), dc);
}

// On a screen narrower or lower than the window, the window's left or top
// edge is at the screen's edge and the window reaches past the other side.
// Wine makes each desktop as big as its settings say, so a desktop of its
// own gives the window such a screen. On Windows every desktop has the
// display's size, so there a case whose screen is not smaller fails: the
// test needs a host that sizes desktops by their settings.
struct SmallScreenCase {
    const char* Desktop;
    const char* Size;
};

TEST(MainFormOnASmallScreen, CentringRaisesANegativeLeftOrTopToZero) {
    const SmallScreenCase cases[] = {{"StrakelNarrowAndLow", "320x240"},
                                     {"StrakelNarrow", "320x700"},
                                     {"StrakelLow", "900x240"}};
    HKEY sizes = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &sizes, nullptr),
              ERROR_SUCCESS);
    for (const SmallScreenCase& screen : cases) {
        RegSetValueExA(sizes, screen.Desktop, 0, REG_SZ, reinterpret_cast<const BYTE*>(screen.Size),
                       static_cast<DWORD>(std::strlen(screen.Size) + 1));
        // A thread takes a desktop only before its first window.
        std::thread([&screen] {
            HDESK desktop = CreateDesktopA(screen.Desktop, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
            ASSERT_NE(desktop, nullptr) << screen.Desktop;
            ASSERT_TRUE(SetThreadDesktop(desktop)) << screen.Desktop;
            {
                TStrakelApplication application(GetModuleHandleA(nullptr));
                TfrmStrakel_MainForm form(application);
                const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
                const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
                RECT frame{};
                GetWindowRect(form.Handle(), &frame);
                const int width = frame.right - frame.left;
                const int height = frame.bottom - frame.top;
                if (width <= screenWidth && height <= screenHeight) {
                    ADD_FAILURE() << screen.Desktop << ": the screen, " << screenWidth << " x " << screenHeight
                                  << ", is not smaller than the window";
                    return;
                }
                application.ShowMainForm();
                GetWindowRect(form.Handle(), &frame);
                const std::string what = std::string(screen.Desktop) + ", " + screen.Size;
                EXPECT_EQ(frame.left, width > screenWidth ? 0 : (screenWidth - width) / 2) << what;
                EXPECT_EQ(frame.top, height > screenHeight ? 0 : (screenHeight - height) / 2) << what;
                EXPECT_EQ(frame.right - frame.left, width) << what << ": the window keeps its size";
                EXPECT_EQ(frame.bottom - frame.top, height) << what << ": the window keeps its size";
            }
            CloseDesktop(desktop);
        }).join();
    }
    RegCloseKey(sizes);
}

// --- Focus and keys ------------------------------------------------------

TEST_F(MainFormTest, TabAndShiftTabFollowTheTabOrderAndWrapRound) {
    const std::vector<std::string> forward = {"chbxSubFolders", "mPropList", "Button2", "Button1", "Memo1", "edPath"};
    for (const std::string& expected : forward) {
        PressKeys({VK_TAB});
        Loop.Settle(150ms);
        EXPECT_EQ(NameOf(GetFocus()), expected) << "Tab";
    }
    const std::vector<std::string> backward = {"Memo1", "Button1", "Button2", "mPropList", "chbxSubFolders", "edPath"};
    for (const std::string& expected : backward) {
        PressKeys({VK_SHIFT, VK_TAB});
        Loop.Settle(150ms);
        EXPECT_EQ(NameOf(GetFocus()), expected) << "Shift+Tab";
    }
}

TEST_F(MainFormTest, DefaultButtonFrameIsOnStartOnlyWhileStartHasTheFocus) {
    for (const char* name : {"Button2", "Button1", "edPath", "Button2", "mPropList", "chbxSubFolders", "Memo1"}) {
        SetFocus(Control(name));
        Loop.Settle(50ms);
        const bool onStart = std::string(name) == "Button2";
        EXPECT_EQ(ButtonType(Form.Button2), static_cast<DWORD>(onStart ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)) << name;
        EXPECT_EQ(ButtonType(Form.Button1), static_cast<DWORD>(onStart ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON)) << name;
    }
    // The same when Tab moves the focus, where the dialog manager has its
    // own ideas about the frame.
    SetFocus(Form.edPath);
    for (int presses = 0; presses < 7; ++presses) {
        PressKeys({VK_TAB});
        Loop.Settle(150ms);
        const bool onStart = GetFocus() == Form.Button2;
        EXPECT_EQ(ButtonType(Form.Button2), static_cast<DWORD>(onStart ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON))
            << NameOf(GetFocus());
        EXPECT_EQ(ButtonType(Form.Button1), static_cast<DWORD>(onStart ? BS_PUSHBUTTON : BS_DEFPUSHBUTTON))
            << NameOf(GetFocus());
    }
}

TEST_F(MainFormTest, EdPathSelectsItsTextOnKeyboardFocusButNotOnAClick) {
    FocusByKeyboard(Form.chbxSubFolders);
    PressKeys({VK_SHIFT, VK_TAB});
    Loop.Settle();
    ASSERT_EQ(GetFocus(), Form.edPath);
    EXPECT_EQ(SelectionOf(Form.edPath), (std::pair<DWORD, DWORD>{0, 13})) << "Shift+Tab into edPath";

    SetFocus(Form.Button1);
    Loop.Settle(100ms);
    ClickAt(Form.edPath, {60, 10});
    Loop.Settle();
    ASSERT_EQ(GetFocus(), Form.edPath);
    const auto [start, end] = SelectionOf(Form.edPath);
    EXPECT_EQ(start, end) << "a click places the caret and selects nothing";
}

// What one key did to the window.
struct Effects {
    bool Closed = false;
    bool Started = false;
    bool Toggled = false;
    bool BlankTyped = false;
    bool LetterTyped = false;
    bool LineAdded = false;
    bool HelpChanged = false;

    bool operator==(const Effects&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Effects& effects) {
    out << "{";
    if (effects.Closed) out << " closed";
    if (effects.Started) out << " started";
    if (effects.Toggled) out << " toggled";
    if (effects.BlankTyped) out << " blank typed";
    if (effects.LetterTyped) out << " letter typed";
    if (effects.LineAdded) out << " line added";
    if (effects.HelpChanged) out << " help changed";
    return out << " }";
}

Effects EffectsOf(KeyEffect effect) {
    switch (effect) {
    case KeyEffect::Nothing: return {};
    case KeyEffect::PressesClose: return {.Closed = true};
    case KeyEffect::PressesStart: return {.Started = true};
    case KeyEffect::TogglesCheckBox: return {.Toggled = true};
    case KeyEffect::TypesBlank: return {.BlankTyped = true};
    case KeyEffect::TypesLetter: return {.LetterTyped = true};
    case KeyEffect::StartsNewLine: return {.LineAdded = true};
    }
    return {.HelpChanged = true};
}

// The row's keys as input: the modifiers first, the key last.
std::vector<WORD> VirtualKeysOf(const KeyRow& row) {
    std::vector<WORD> keys;
    if (row.Held.Shift) keys.push_back(VK_SHIFT);
    if (row.Held.Ctrl) keys.push_back(VK_CONTROL);
    if (row.Held.Alt) keys.push_back(VK_MENU);
    switch (row.Key) {
    case TestKey::Enter: keys.push_back(VK_RETURN); break;
    case TestKey::KeypadEnter: keys.push_back(VK_RETURN | ExtendedKey); break;
    case TestKey::Space: keys.push_back(VK_SPACE); break;
    case TestKey::Escape: keys.push_back(VK_ESCAPE); break;
    case TestKey::Tab: keys.push_back(VK_TAB); break;
    case TestKey::Left: keys.push_back(VK_LEFT); break;
    case TestKey::Up: keys.push_back(VK_UP); break;
    case TestKey::Right: keys.push_back(VK_RIGHT); break;
    case TestKey::Down: keys.push_back(VK_DOWN); break;
    case TestKey::LetterA: keys.push_back('A'); break;
    }
    return keys;
}

std::string KeyCaseName(const ::testing::TestParamInfo<KeyRow>& info) { return KeyRowName(info.param); }

// The design's key table, shared with the Qt window's tests. Each key gets
// a window of its own: Close ends the window's loop.
class KeyTableTest : public ::testing::TestWithParam<KeyRow> {};

TEST_P(KeyTableTest, KeyDoesWhatTheTableSays) {
    const KeyRow& key = GetParam();
    TStrakelApplication application(GetModuleHandleA(nullptr));
    TfrmStrakel_MainForm form(application);
    TestLoop loop(application);
    application.ShowMainForm();
    ASSERT_TRUE(loop.PumpUntil([&] { return GetFocus() == form.edPath; }));
    HWND focus = form.ControlNamed(key.Focus);
    ASSERT_NE(focus, nullptr) << key.Focus;
    // Through the keyboard, as a user gets there.
    for (int presses = 0; GetFocus() != focus && presses < 6; ++presses) {
        PressKeys({VK_TAB});
        loop.Settle(100ms);
    }
    ASSERT_EQ(GetFocus(), focus);

    const auto counted = [&](const char* part) { return CountOf(TextOf(form.edPath) + TextOf(form.mPropList), part); };
    const std::size_t blanksBefore = counted(" ");
    const std::size_t lettersBefore = counted("a");
    const auto linesBefore = SendMessageA(form.mPropList, EM_GETLINECOUNT, 0, 0);
    const auto checkBefore = SendMessageA(form.chbxSubFolders, BM_GETCHECK, 0, 0);
    const std::string helpBefore = TextOf(form.Memo1);
    Effects seen;
    {
        BoxWatcher boxes;
        PressKeys(VirtualKeysOf(key));
        loop.Settle(500ms);
        seen.Started = boxes.Count() > 0;
    }
    seen.Closed = loop.QuitPosted();
    if (!seen.Closed) {
        seen.Toggled = SendMessageA(form.chbxSubFolders, BM_GETCHECK, 0, 0) != checkBefore;
        // Typing into the selected folder text replaces it.
        seen.BlankTyped = counted(" ") > blanksBefore || TextOf(form.edPath) == " ";
        seen.LetterTyped = counted("a") > lettersBefore || TextOf(form.edPath) == "a";
        seen.LineAdded = SendMessageA(form.mPropList, EM_GETLINECOUNT, 0, 0) > linesBefore;
        seen.HelpChanged = TextOf(form.Memo1) != helpBefore;
        EXPECT_EQ(NameOfControl(form, GetFocus()), key.FocusAfter.empty() ? key.Focus : key.FocusAfter);
        EXPECT_EQ(TextOf(form.mPropList).find('\t'), std::string::npos) << "no Tab is typed";
    }
    EXPECT_EQ(seen, EffectsOf(key.Effect));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTableTest, ::testing::ValuesIn(MainFormKeyRows()), KeyCaseName);

// --- The names as the memo shows them -------------------------------------

struct NamesCase {
    const char* What;
    std::string Text;
    strakel::TextLines Expected;
};

TEST_F(MainFormTest, NamesAreTheLinesTheMemoShows) {
    const NamesCase cases[] = {
        {"one name a line", "Left\r\nTop", {"Left", "Top"}},
        {"a last line break gives no entry", "Left\r\nTop\r\n", {"Left", "Top"}},
        {"blank lines are entries", "Left\r\n\r\n  \r\nTop", {"Left", "", "  ", "Top"}},
        {"two last line breaks give one empty entry", "Left\r\n\r\n", {"Left", ""}},
        {"an empty memo gives no names", "", {}},
        {"a line break alone gives one empty name", "\r\n", {""}},
    };
    for (const NamesCase& names : cases) {
        SetWindowTextA(Form.mPropList, names.Text.c_str());
        EXPECT_EQ(Form.ShownPropertyNames(), names.Expected) << names.What;
    }
}

TEST_F(MainFormTest, AWrappedLineReachesTheRunAsSeveralNamesSplitWhereTheMemoWrapsIt) {
    std::string line;
    for (int i = 1; i <= 12; ++i) line += "PropertyName" + std::to_string(i) + " ";
    line.pop_back();
    SetWindowTextA(Form.mPropList, (line + "\r\nTop").c_str());
    const strakel::TextLines names = Form.ShownPropertyNames();

    ASSERT_GE(names.size(), 3u) << "the long line is shown as two lines or more";
    EXPECT_EQ(names.back(), "Top");
    std::string joined;
    RECT memo{};
    SendMessageA(Form.mPropList, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&memo));
    HDC dc = GetDC(Form.mPropList);
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(Form.mPropList, WM_GETFONT, 0, 0)));
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        joined += names[i];
        // Each shown piece, but for the blank at which it broke, fits the
        // memo's width.
        std::string piece = names[i];
        while (!piece.empty() && piece.back() == ' ') piece.pop_back();
        SIZE size{};
        GetTextExtentPoint32A(dc, piece.c_str(), static_cast<int>(piece.size()), &size);
        EXPECT_LE(size.cx, memo.right - memo.left) << names[i];
        EXPECT_FALSE(piece.empty()) << "line " << i;
    }
    SelectObject(dc, previous);
    ReleaseDC(Form.mPropList, dc);
    EXPECT_EQ(joined, line) << "the pieces are the typed line, split and nothing lost";
}

// --- Runs ------------------------------------------------------------------

const std::string FormWithPosition =
    "object Form1: TForm1\r\n  Left = 10\r\n  Top = 20\r\n  Caption = 'Left ='\r\nend\r\n";
const std::string FormWithoutPosition = "object Form1: TForm1\r\n  Top = 20\r\nend\r\n";

TEST_F(MainFormTest, ARealRunShowsItsWarningAndStatisticsAndLeavesTheFocusOnStart) {
    TempFolder folder;
    folder.Write("a.DFM", FormWithPosition);
    folder.Write("b.DFM", "object Form2: TForm2\r\nend\r\n");
    folder.Write("c.DFM", FormWithPosition);
    folder.Write("c.BAK", "an earlier backup");
    folder.Write("sub\\d.DFM", "  LEFT = 1\n  Width = 2\n");
    SetWindowTextA(Form.edPath, folder.Path().c_str());
    SetWindowTextA(Form.mPropList, "left\r\n");

    {
        BoxWatcher boxes;
        ClickStart();
        ASSERT_TRUE(Loop.PumpUntil([&] { return boxes.Count() >= 2; })) << boxes.Count() << " boxes";
        Loop.Settle();
        const std::vector<ShownBox> shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].Title, "Warning");
        EXPECT_EQ(shown[0].Text,
                  "Can not create back up copy for file: " + folder.PathOf("c.DFM") + "\r\nFile is not processed.");
        EXPECT_EQ(shown[0].Icon, BoxIcon::Warning);
        EXPECT_EQ(shown[1].Title, "Statistics");
        EXPECT_EQ(shown[1].Text, "Total files found: 4\r\nProperties were removed from: 2\r\nError files: 1");
        EXPECT_EQ(shown[1].Icon, BoxIcon::Information);
        for (const ShownBox& box : shown) {
            EXPECT_EQ(box.Owner, Form.Handle()) << box.Title;
            EXPECT_FALSE(box.OwnerEnabled) << box.Title << ": the window takes no input while it is shown";
        }
        EXPECT_FALSE(boxes.DismissFailed());
    }
    EXPECT_EQ(folder.Read("a.DFM"), FormWithoutPosition);
    EXPECT_EQ(folder.Read("a.BAK"), FormWithPosition);
    EXPECT_EQ(folder.Read("sub\\d.DFM"), "  Width = 2\r\n");
    EXPECT_EQ(folder.Read("c.DFM"), FormWithPosition);
    EXPECT_EQ(folder.Read("c.BAK"), "an earlier backup");
    EXPECT_FALSE(folder.Exists("b.BAK"));

    // The window is as it was, the focus on Start: Enter runs again, over
    // the files as the first run left them.
    EXPECT_TRUE(IsWindowEnabled(Form.Handle()));
    ASSERT_EQ(NameOf(GetFocus()), "Button2");
    EXPECT_EQ(ButtonType(Form.Button2), static_cast<DWORD>(BS_DEFPUSHBUTTON));
    {
        BoxWatcher boxes(VK_ESCAPE);
        PressKeys({VK_RETURN});
        ASSERT_TRUE(Loop.PumpUntil([&] { return boxes.Count() >= 2; }));
        Loop.Settle();
        const std::vector<ShownBox> shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1].Text, "Total files found: 4\r\nProperties were removed from: 0\r\nError files: 1");
        EXPECT_FALSE(boxes.DismissFailed()) << "Escape dismisses a box";
    }
    EXPECT_FALSE(Loop.QuitPosted());
}

// A folder named in other scripts, typed in part, and names typed in UTF-16:
// the path reaches the run and its message as it was typed; a name is
// matched in the code page's spelling, and one it cannot spell matches
// nothing (a full-width "L" would otherwise be spelt "L").
TEST_F(MainFormTest, TakesAndShowsAFolderNamedInAnyScript) {
    if (GetACP() != 1252) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
    TempFolder folder;
    const std::string forms = "\xCE\xA9mega\xE6\x97\xA5\xE6\x9C\xAC";  // Omega, then Japanese
    const std::string form = "object Form1: TForm1\r\n  Left = 10\r\n  \xC9tat = 1\r\nend\r\n";
    folder.Write(forms + "\\a.DFM", form);
    folder.Write(forms + "\\c.DFM", form);
    folder.Write(forms + "\\c.BAK", "an earlier backup");
    SetWindowTextW(Form.edPath, strakel::host::win32::WideSpelling(folder.PathOf("\xCE\xA9mega"))->c_str());
    SendMessageW(Form.edPath, EM_SETSEL, 0x7FFF, 0x7FFF);
    TypeText(L"\u65E5\u672C");
    ASSERT_TRUE(Loop.PumpUntil([&] { return TextOf(Form.edPath) == folder.PathOf(forms); })) << TextOf(Form.edPath);
    SetWindowTextW(Form.mPropList, L"\u00E9tat\r\n\uFF2Ceft");

    const std::vector<ShownBox> shown = BoxesOfARunStartedByClick(2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Text, "Can not create back up copy for file: " + folder.PathOf(forms + "\\c.DFM") +
                                 "\r\nFile is not processed.");
    EXPECT_EQ(shown[1].Text, "Total files found: 2\r\nProperties were removed from: 1\r\nError files: 1");
    EXPECT_EQ(folder.Read(forms + "\\a.DFM"), "object Form1: TForm1\r\n  Left = 10\r\nend\r\n");
    EXPECT_EQ(folder.Read(forms + "\\a.BAK"), form);
}

// Under code page 932 (ui-win32.cp932.*, started in a Japanese locale;
// elsewhere skipped): a folder named in Arabic, which 932 cannot spell, 300
// characters long, and a form file 1,000 characters down in it are found
// and rewritten; a Japanese name is matched in the form's 932 bytes, and an
// e acute, which 932 cannot spell, matches nothing (its look-alike "etat"
// would match a property of its own).
TEST_F(MainFormTest, TakesALongFolderNamedInAnyScriptUnderCodePage932) {
    if (std::getenv("STRAKEL_WINE_LOCALE") != nullptr) {
        ASSERT_EQ(GetACP(), 932u);
    }
    if (GetACP() != 932) GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 932";
    const auto length = [](const std::string& path) { return strakel::host::win32::WideSpelling(path)->size(); };
    TempFolder folder;
    std::string top = "\xD8\xA7\xD9\x84";  // Arabic
    while (length(folder.PathOf(top)) + 1 + 100 + 1 + 10 < 300) (top += '\\').append(100, 'd');
    const std::size_t last = 300 - length(folder.PathOf(top)) - 1;
    (top += '\\').append(last, 'e');
    ASSERT_EQ(length(folder.PathOf(top)), 300u);
    std::string deep = top;
    while (length(folder.PathOf(deep)) + 1 + 100 + 1 + 10 < 1000) (deep += '\\').append(100, 'f');
    const std::string stem = (deep + '\\').append(1000 - length(folder.PathOf(deep)) - 5, 'g');
    ASSERT_EQ(length(folder.PathOf(stem + ".DFM")), 1000u);
    // \u8868 ("table") in 932 ends in the byte of "\\".
    const std::string form = "object Form1: TForm1\r\n  \x95\x5CLeft = 2\r\n  etat = 3\r\nend\r\n";
    const std::string cleaned = "object Form1: TForm1\r\n  etat = 3\r\nend\r\n";
    folder.Write(top + "\\a.DFM", form);
    folder.Write(stem + ".DFM", form);
    SetWindowTextW(Form.edPath, strakel::host::win32::WideSpelling(folder.PathOf(top))->c_str());
    SetWindowTextW(Form.mPropList, L"\u8868Left\r\n\u00E9tat");

    const std::vector<ShownBox> shown = BoxesOfARunStartedByClick(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text, "Total files found: 2\r\nProperties were removed from: 2\r\nError files: 0");
    EXPECT_EQ(folder.Read(top + "\\a.DFM"), cleaned);
    EXPECT_EQ(folder.Read(stem + ".DFM"), cleaned);
    EXPECT_EQ(folder.Read(stem + ".BAK"), form);
}

TEST_F(MainFormTest, StartWithNoNamesStillReadsEveryFileAndReportsIt) {
    TempFolder folder;
    folder.Write("a.DFM", FormWithPosition);
    folder.Write("sub\\b.DFM", FormWithPosition);
    SetWindowTextA(Form.edPath, folder.Path().c_str());
    SetWindowTextA(Form.mPropList, "");
    SendMessageA(Form.chbxSubFolders, BM_SETCHECK, BST_UNCHECKED, 0);

    const std::vector<ShownBox> shown = BoxesOfARunStartedByKeyboard();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text, "Total files found: 1\r\nProperties were removed from: 0\r\nError files: 0");
    EXPECT_EQ(folder.Read("a.DFM"), FormWithPosition);
}

TEST_F(MainFormTest, AFolderThatDoesNotExistGivesTheInvalidPathWarningAlone) {
    TempFolder folder;
    SetWindowTextA(Form.edPath, folder.PathOf("missing").c_str());
    const std::vector<ShownBox> shown = BoxesOfARunStartedByKeyboard();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Title, "Warning");
    EXPECT_EQ(shown[0].Text, "Invalid path specified. Can not process.");
    EXPECT_EQ(shown[0].Icon, BoxIcon::Warning);
}

// The application-wide error box: the run's message with "." appended,
// titled "Strakel", the stop icon; no statistics; the window stays usable.
void ExpectErrorBoxAlone(const BoxWatcher& boxes, const std::string& text, HWND window) {
    const std::vector<ShownBox> shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u) << "no statistics box follows";
    EXPECT_EQ(shown[0].Title, "Strakel");
    EXPECT_EQ(shown[0].Text, text);
    EXPECT_EQ(shown[0].Icon, BoxIcon::Error);
    EXPECT_EQ(shown[0].Owner, window);
    EXPECT_FALSE(shown[0].OwnerEnabled);
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_EQ(GetForegroundWindow(), window) << "the window is active again";
}

TEST_F(MainFormTest, AFileThatCannotBeOpenedEndsTheRunInTheErrorBox) {
    TempFolder folder;
    folder.Write("a.DFM", FormWithPosition);
    SetWindowTextA(Form.edPath, folder.Path().c_str());
    SetWindowTextA(Form.mPropList, "Left");
    // Held open and shared with nobody, as another program may hold it.
    HANDLE held = CreateFileA(folder.PathOf("a.DFM").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        BoxWatcher boxes;
        PressStartByKeyboard();
        ASSERT_TRUE(Loop.PumpUntil([&] { return boxes.Count() >= 1; }, 10s));
        Loop.Settle(500ms);
        ExpectErrorBoxAlone(boxes, "Cannot open file " + folder.PathOf("a.DFM") + ".", Form.Handle());
    }
    CloseHandle(held);
    EXPECT_EQ(folder.Read("a.DFM"), FormWithPosition);

    // Start may be pressed again, and now the run goes through.
    BoxWatcher boxes;
    PressKeys({VK_SPACE});
    ASSERT_TRUE(Loop.PumpUntil([&] { return boxes.Count() >= 1; }));
    Loop.Settle();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Title, "Statistics");
    EXPECT_EQ(folder.Read("a.DFM"), FormWithoutPosition);
}

TEST_F(MainFormTest, AWriteThatFailsEndsTheRunInTheErrorBoxAndKeepsTheFile) {
    TempFolder folder;
    folder.Write("a.DFM", FormWithPosition);
    SetWindowTextA(Form.edPath, folder.Path().c_str());
    SetWindowTextA(Form.mPropList, "Left");
    // A full disk: every write stores nothing.
    strakel::host::win32::SetWriteFault([](std::size_t) { return std::size_t{0}; });
    {
        BoxWatcher boxes;
        PressStartByKeyboard();
        const bool shown = Loop.PumpUntil([&] { return boxes.Count() >= 1; });
        Loop.Settle(500ms);
        strakel::host::win32::SetWriteFault({});
        ASSERT_TRUE(shown);
        ExpectErrorBoxAlone(boxes, "Stream write error.", Form.Handle());
    }
    EXPECT_EQ(folder.Read("a.DFM"), FormWithPosition);
    EXPECT_FALSE(folder.Exists("a.BAK"));
    EXPECT_FALSE(Loop.QuitPosted());
}

// --- The error box's text ----------------------------------------------------

TEST(ErrorBoxText, AppendsADotAfterACharacterAboveTheDot) {
    struct Case {
        std::string Message, Shown;
    } const cases[] = {
        {"Stream write error", "Stream write error."},
        {"Cannot open file c:\\forms\\a.DFM", "Cannot open file c:\\forms\\a.DFM."},
        {"Out of memory", "Out of memory."},
        {"Ends in a digit 7", "Ends in a digit 7."},
        {"Ends in a colon:", "Ends in a colon:."},
        {"Asks?", "Asks?."},
        {"Already ends.", "Already ends."},
        {"Ends in a blank ", "Ends in a blank "},
        {"Shouts!", "Shouts!"},
        {"(bracketed)", "(bracketed)"},
        {"a comma,", "a comma,"},
        {"a dash -", "a dash -"},
        {"a slash/", "a slash/."},
        {"", ""},
        {"\xE9t\xE9 \xE0 Z\xFC", "\xE9t\xE9 \xE0 Z\xFC."},
    };
    for (const Case& c : cases) EXPECT_EQ(strakel::ui::ErrorBoxText(c.Message), c.Shown) << '"' << c.Message << '"';
}

}  // namespace
