#include "Strakel_MainForm_Unit.h"

#include "Host.h"
#include "MainFormDefinition.h"
#include "RemovalRun.h"
#include "WindowRules.h"

#include <commctrl.h>

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace strakel::ui;

constexpr const char* ApplicationWindowClass = "TStrakelApplication";
constexpr const char* MainFormWindowClass = "TfrmStrakel_MainForm";
constexpr UINT_PTR KeyRulesSubclassId = 1;
// The controls' identifiers: their place in ControlBoxes plus this. It
// keeps them clear of IDOK and IDCANCEL, which the dialog manager sends for
// Enter and Escape.
constexpr int FirstControlId = 100;

int ControlId(std::string_view name) { return FirstControlId + static_cast<int>(ControlIndex(name)); }

// The control of the six that take the focus, from its identifier.
std::optional<FocusControl> FocusControlOf(HWND control) {
    const int index = GetDlgCtrlID(control) - FirstControlId;
    if (index < 0 || index >= static_cast<int>(FocusControlCount)) return std::nullopt;
    return static_cast<FocusControl>(index);
}

// The fixed dialog frame: caption, window menu and close box, no sizing
// border, no minimise or maximise box, no icon.
constexpr DWORD MainFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
constexpr DWORD MainFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;

std::string ToString(std::string_view text) { return std::string(text); }

// A text of the program's in UTF-16. Paths are UTF-8, and so is every
// message that names one; a text that is no UTF-8 (a system's message in
// the ANSI code page) is read in that code page.
std::wstring WideText(std::string_view text) {
    if (std::optional<std::wstring> wide = strakel::host::win32::WideSpelling(text)) return std::move(*wide);
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// The text of an edit box, in UTF-8.
std::string EditText(HWND edit) {
    const int length = GetWindowTextLengthW(edit);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), length + 1)));
    return strakel::host::win32::Utf8Spelling(text);
}

void FailIf(bool failed, const char* what) {
    if (failed) throw std::runtime_error(what);
}

bool IsKeyDown(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

KeyModifiers HeldModifiers() { return {IsKeyDown(VK_SHIFT), IsKeyDown(VK_CONTROL), IsKeyDown(VK_MENU)}; }

// The arrow keys as the window's rules name them.
std::optional<Key> ArrowKey(WPARAM virtualKey) {
    switch (virtualKey) {
    case VK_LEFT: return Key::Left;
    case VK_UP: return Key::Up;
    case VK_RIGHT: return Key::Right;
    case VK_DOWN: return Key::Down;
    default: return std::nullopt;
    }
}

void MoveFocusInTabOrder(HWND from, bool previous) {
    if (HWND next = GetNextDlgTabItem(GetParent(from), from, previous)) SetFocus(next);
}

// What the control asks of the dialog manager for one key. The control's
// own answer is taken without the message: given the message, a multi-line
// edit box switches to a mode in which Escape closes the window and Tab
// goes to a dialog that this window is not.
LRESULT DialogCode(HWND control, WPARAM wParam, LPARAM lParam) {
    LRESULT code = DefSubclassProc(control, WM_GETDLGCODE, wParam, 0);
    const std::optional<FocusControl> focus = FocusControlOf(control);
    if (!focus) return code;
    const bool isMemo = focus == FocusControl::mPropList || focus == FocusControl::Memo1;
    if (isMemo || focus == FocusControl::edPath)
        // Only edPath selects its text on entry, by its own rule below.
        code &= ~DLGC_HASSETSEL;
    if (isMemo)
        // A multi-line edit box wants every key; these leave Tab and
        // Escape to the dialog manager.
        code &= ~DLGC_WANTALLKEYS;
    else if (focus != FocusControl::edPath)
        code |= DLGC_WANTARROWS;  // handled in KeyRulesProc

    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (message == nullptr || message->message != WM_KEYDOWN) return code;
    // Enter and Tab are the dialog manager's to carry out (pressing a
    // button, moving the focus) where the rules say so; where they say
    // otherwise the control takes the key: the names memo starts a line,
    // every other control does nothing with it. Alt+Enter and Alt+Tab
    // never reach the dialog manager.
    std::optional<Key> key;
    if (message->wParam == VK_RETURN)
        key = Key::Enter;
    else if (message->wParam == VK_TAB)
        key = Key::Tab;
    if (key) {
        const KeyAction action = ActionOfKey(*focus, *key, HeldModifiers());
        if (action == KeyAction::StartNewLine || action == KeyAction::Nothing) code |= DLGC_WANTMESSAGE;
    }
    return code;
}

// The key and focus rules that the dialog manager does not give, for the
// six controls that take the focus.
LRESULT CALLBACK KeyRulesProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR formData) noexcept {
    const auto& form = *reinterpret_cast<const TfrmStrakel_MainForm*>(formData);
    switch (message) {
    case WM_GETDLGCODE: return DialogCode(control, wParam, lParam);
    case WM_KEYDOWN:
        // On the buttons and the check box the arrows move the focus along
        // the tab order, as Tab and Shift+Tab do.
        if (const std::optional<Key> arrow = ArrowKey(wParam)) {
            const KeyAction action = ActionOfKey(*FocusControlOf(control), *arrow, HeldModifiers());
            if (action == KeyAction::FocusNext || action == KeyAction::FocusPrevious) {
                MoveFocusInTabOrder(control, action == KeyAction::FocusPrevious);
                return 0;
            }
        }
        break;
    case WM_LBUTTONDOWN:
        if (control == form.edPath && GetFocus() != control) {
            // A click into edPath places the caret and selects nothing.
            SetPropA(control, "StrakelClickFocus", reinterpret_cast<HANDLE>(1));
            const LRESULT result = DefSubclassProc(control, message, wParam, lParam);
            RemovePropA(control, "StrakelClickFocus");
            return result;
        }
        break;
    case WM_SETFOCUS: {
        const LRESULT result = DefSubclassProc(control, message, wParam, lParam);
        if (control == form.edPath && GetPropA(control, "StrakelClickFocus") == nullptr)
            SendMessageA(control, EM_SETSEL, 0, -1);
        form.ShowDefaultFrame();
        return result;
    }
    case WM_KILLFOCUS: {
        const LRESULT result = DefSubclassProc(control, message, wParam, lParam);
        form.ShowDefaultFrame();
        return result;
    }
    case WM_NCDESTROY: RemoveWindowSubclass(control, KeyRulesProc, KeyRulesSubclassId); break;
    default: break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

// Modal until dismissed with OK, Enter or Escape.
void ShowModalBox(HWND owner, const std::string& title, const std::string& text, UINT icon) {
    MessageBoxW(owner, WideText(text).c_str(), WideText(title).c_str(), MB_OK | icon);
}

SIZE TextSize(HDC dc, std::string_view text) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    return size;
}

// A device context of the window with the window's font selected.
class TFontDC {
public:
    TFontDC(HWND window, HFONT font) : Window(window), DC(GetDC(window)) {
        FailIf(DC == nullptr, "GetDC failed");
        Previous = SelectObject(DC, font);
    }
    ~TFontDC() {
        SelectObject(DC, Previous);
        ReleaseDC(Window, DC);
    }
    TFontDC(const TFontDC&) = delete;
    TFontDC& operator=(const TFontDC&) = delete;
    HDC Handle() const { return DC; }

private:
    HWND Window;
    HDC DC;
    HGDIOBJ Previous = nullptr;
};

int ScreenPixelsPerInch() {
    HDC screen = GetDC(nullptr);
    FailIf(screen == nullptr, "GetDC failed");
    const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return pixelsPerInch;
}

}  // namespace

// ---------------------------------------------------------------------------
// TStrakelApplication

TStrakelApplication::TStrakelApplication(HINSTANCE instance) : InstanceHandle(instance) {
    const INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    // The program icon, resource 1 of the executable.
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = ApplicationWindowClass;
    FailIf(RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS,
           "RegisterClassEx failed");

    // The task bar shows this window, of no size in the middle of the
    // screen, by its title and icon; the main window, which it owns, has no
    // task bar entry of its own.
    Window = CreateWindowExA(0, ApplicationWindowClass, ToString(ApplicationTitle).c_str(),
                             WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU, GetSystemMetrics(SM_CXSCREEN) / 2,
                             GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr, instance, this);
    FailIf(Window == nullptr, "CreateWindowEx failed for the application window");
}

TStrakelApplication::~TStrakelApplication() { DestroyWindow(Window); }

void TStrakelApplication::SetMainForm(TfrmStrakel_MainForm* form) {
    if (MainFormWindow == nullptr || form == nullptr) MainFormWindow = form;
}

void TStrakelApplication::ShowMainForm() {
    FailIf(MainFormWindow == nullptr, "The application has no main window");
    ShowWindow(Window, SW_SHOWNOACTIVATE);
    MainFormWindow->Show();
}

int TStrakelApplication::Run() {
    ShowMainForm();
    MSG message;
    BOOL got;
    // In UTF-16, so that the edit boxes get every character typed, not its
    // spelling in the ANSI code page.
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) DispatchLoopMessage(message);
    return got == 0 ? static_cast<int>(message.wParam) : EXIT_FAILURE;
}

void TStrakelApplication::DispatchLoopMessage(MSG& message) {
    if (MainFormWindow != nullptr && IsDialogMessageW(MainFormWindow->Handle(), &message)) {
        // After moving the focus with Tab the dialog manager tidies the
        // default-button frames by rules of its own.
        MainFormWindow->ShowDefaultFrame();
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void TStrakelApplication::ShowEscapedError() {
    const std::string message = MessageOfHandledError();
    // Owned by the active window, which is active again once the box is
    // dismissed; without one, every window of the program waits for it.
    HWND owner = GetActiveWindow();
    ShowModalBox(owner, ToString(ApplicationTitle), ErrorBoxText(message),
                 MB_ICONERROR | (owner == nullptr ? MB_TASKMODAL : 0));
}

LRESULT CALLBACK TStrakelApplication::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
    auto* application = reinterpret_cast<TStrakelApplication*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (application == nullptr || application->MainFormWindow == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    HWND mainWindow = application->MainFormWindow->Handle();
    switch (message) {
    case WM_CLOSE:
        // Close on the task bar entry closes the main window.
        PostMessageA(mainWindow, WM_CLOSE, 0, 0);
        return 0;
    case WM_SETFOCUS:
        // The task bar entry activates the main window, or the box that it
        // shows.
        SetActiveWindow(GetLastActivePopup(mainWindow));
        return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// TfrmStrakel_MainForm

TfrmStrakel_MainForm::TfrmStrakel_MainForm(TStrakelApplication& application)
    : Application(application),
      HelpMemoBrush(CreateSolidBrush(RGB(HelpMemoColour.Red, HelpMemoColour.Green, HelpMemoColour.Blue))) {
    FailIf(HelpMemoBrush == nullptr, "CreateSolidBrush failed");
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = application.Instance();
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = MainFormWindowClass;
    FailIf(RegisterClassExA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS,
           "RegisterClassEx failed");

    Window = CreateWindowExA(MainFormExStyle, MainFormWindowClass, ToString(WindowCaption).c_str(), MainFormStyle, 0, 0,
                             ClientWidth, ClientHeight, application.Handle(), nullptr, application.Instance(), this);
    FailIf(Window == nullptr, "CreateWindowEx failed for the main window");

    // 8 points at the screen's pixels per inch: 11 pixels high at 96.
    Font.reset(CreateFontA(-MulDiv(FontPointSize, ScreenPixelsPerInch(), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, ToString(FontFamily).c_str()));
    FailIf(Font == nullptr, "CreateFont failed");

    CreateControls();
    ScaleToFont();
    ApplyMenuAndFrameRules();
    application.SetMainForm(this);
}

TfrmStrakel_MainForm::~TfrmStrakel_MainForm() {
    if (Application.MainForm() == this) Application.SetMainForm(nullptr);
    // The controls go with their window; the font and brush after them.
    if (Window != nullptr) DestroyWindow(Window);
}

HWND TfrmStrakel_MainForm::CreateControl(std::string_view name, const wchar_t* windowClass, std::string_view text,
                                         DWORD style, DWORD exStyle) {
    // Placed by ScaleToFont. Wide controls: the edit boxes take and show
    // every character, the folder's path among them.
    HWND control = CreateWindowExW(exStyle, windowClass, WideText(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0,
                                   0, Window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(name))),
                                   Application.Instance(), nullptr);
    FailIf(control == nullptr, "CreateWindowEx failed for a control");
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(Font.get()), FALSE);
    return control;
}

void TfrmStrakel_MainForm::CreateControls() {
    // Created in the order of ControlBoxes: the tab order, then the labels
    // and shapes, so that the dialog manager's order of controls is the tab
    // order.
    constexpr DWORD memoStyle = WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    const std::string folder = ToString(DefaultFolder);
    const std::string names = JoinLines(SampleNames, "\r\n");
    const std::string help = JoinLines(HelpLines, "\r\n");
    edPath = CreateControl("edPath", WC_EDITW, folder, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    chbxSubFolders = CreateControl("chbxSubFolders", WC_BUTTONW, SubfoldersCaption, WS_TABSTOP | BS_AUTOCHECKBOX);
    mPropList = CreateControl("mPropList", WC_EDITW, names, memoStyle, WS_EX_CLIENTEDGE);
    Button2 = CreateControl("Button2", WC_BUTTONW, StartCaption, WS_TABSTOP | BS_PUSHBUTTON);
    Button1 = CreateControl("Button1", WC_BUTTONW, CloseCaption, WS_TABSTOP | BS_DEFPUSHBUTTON);
    Memo1 = CreateControl("Memo1", WC_EDITW, help, memoStyle | ES_READONLY, WS_EX_CLIENTEDGE);
    Label1 = CreateControl("Label1", WC_STATICW, FolderLabelCaption, SS_LEFT | SS_NOPREFIX);
    Label2 = CreateControl("Label2", WC_STATICW, NamesLabelCaption, SS_LEFT | SS_NOPREFIX);
    Shape1 = CreateControl("Shape1", WC_STATICW, "", SS_OWNERDRAW);
    Shape2 = CreateControl("Shape2", WC_STATICW, "", SS_OWNERDRAW);
    Shape3 = CreateControl("Shape3", WC_STATICW, "", SS_OWNERDRAW);

    // The program sets no length limit on its edit boxes.
    for (HWND edit : {edPath, mPropList, Memo1}) SendMessageA(edit, EM_SETLIMITTEXT, 0, 0);
    if (DefaultScanSubfolders) SendMessageA(chbxSubFolders, BM_SETCHECK, BST_CHECKED, 0);
    for (HWND control : {edPath, chbxSubFolders, mPropList, Button2, Button1, Memo1})
        FailIf(!SetWindowSubclass(control, KeyRulesProc, KeyRulesSubclassId, reinterpret_cast<DWORD_PTR>(this)),
               "SetWindowSubclass failed");
}

void TfrmStrakel_MainForm::ScaleToFont() {
    const TFontDC dc(Window, Font.get());
    // The height of one line of text in the window's font (tmHeight).
    const int textHeight = TextSize(dc.Handle(), "0").cy;
    // With the design's text height the scaling leaves every edge as it is.
    for (const ControlBox& box : ControlBoxes) {
        const Edges edges = ScaledBox(box, textHeight);
        MoveWindow(ControlNamed(box.Name), edges.Left, edges.Top, edges.Width(), edges.Height(), FALSE);
    }

    const Edges client = ScaledClientArea(textHeight);
    RECT frame = {client.Left, client.Top, client.Right, client.Bottom};
    FailIf(!AdjustWindowRectEx(&frame, MainFormStyle, FALSE, MainFormExStyle), "AdjustWindowRectEx failed");
    SetWindowPos(Window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // The labels take the size of their text, the edit box the height of its
    // font.
    for (HWND label : {Label1, Label2}) {
        char caption[128];
        const int length = GetWindowTextA(label, caption, sizeof caption);
        const SIZE size = TextSize(dc.Handle(), std::string_view(caption, length));
        SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT path{};
    GetWindowRect(edPath, &path);
    SetWindowPos(edPath, nullptr, 0, 0, path.right - path.left, EditBoxHeight(textHeight),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmStrakel_MainForm::ApplyMenuAndFrameRules() {
    // The window menu offers moving and closing only.
    HMENU menu = GetSystemMenu(Window, FALSE);
    FailIf(menu == nullptr, "GetSystemMenu failed");
    for (int position = GetMenuItemCount(menu) - 1; position >= 0; --position) {
        const UINT command = GetMenuItemID(menu, position);
        if (command != SC_MOVE && command != SC_CLOSE) DeleteMenu(menu, position, MF_BYPOSITION);
    }
    // No icon in the frame, also where the system would lend one.
    SendMessageA(Window, WM_SETICON, ICON_SMALL, 0);
    SendMessageA(Window, WM_SETICON, ICON_BIG, 0);
}

void TfrmStrakel_MainForm::Show() {
    if (!ShownBefore) CentreOnPrimaryScreen();
    ShownBefore = true;
    ShowWindow(Window, SW_SHOWNORMAL);
    SetForegroundWindow(Window);
}

void TfrmStrakel_MainForm::CentreOnPrimaryScreen() {
    RECT frame{};
    GetWindowRect(Window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(Window, nullptr, CentredStart(0, GetSystemMetrics(SM_CXSCREEN), width),
                 CentredStart(0, GetSystemMetrics(SM_CYSCREEN), height), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND TfrmStrakel_MainForm::ControlNamed(std::string_view name) const { return GetDlgItem(Window, ControlId(name)); }

strakel::TextLines TfrmStrakel_MainForm::ShownPropertyNames() const {
    std::vector<std::string> lines;
    const auto count = static_cast<int>(SendMessageW(mPropList, EM_GETLINECOUNT, 0, 0));
    for (int line = 0; line < count; ++line) {
        const auto start = SendMessageW(mPropList, EM_LINEINDEX, line, 0);
        const auto length = static_cast<std::size_t>(SendMessageW(mPropList, EM_LINELENGTH, start, 0));
        // EM_GETLINE takes the buffer's size in its first character, and a
        // buffer of at least that much.
        std::wstring text(std::max<std::size_t>(length, 1), L'\0');
        text[0] = static_cast<wchar_t>(std::min<std::size_t>(length, 0xFFFF));
        const auto copied =
            static_cast<std::size_t>(SendMessageW(mPropList, EM_GETLINE, line, reinterpret_cast<LPARAM>(text.data())));
        text.resize(std::min(copied, length));
        lines.push_back(strakel::host::win32::Utf8Spelling(text));
    }
    return NamesOfShownLines(std::move(lines));
}

strakel::TextLines TfrmStrakel_MainForm::PropertyNamesToMatch() const {
    // Matched in the form files' code page; a name it cannot spell matches
    // nothing, and any other spelling would match another property.
    strakel::TextLines names;
    for (const std::string& name : ShownPropertyNames()) {
        if (std::optional<std::string> spelt = strakel::host::FormTextSpelling(name))
            names.push_back(std::move(*spelt));
    }
    return names;
}

void TfrmStrakel_MainForm::ShowUserMessage(const strakel::UserMessage& message) {
    ShowModalBox(Window, message.Title, message.Text,
                 message.Kind == strakel::MessageKind::Warning ? MB_ICONWARNING : MB_ICONINFORMATION);
}

void TfrmStrakel_MainForm::ShowDefaultFrame() const {
    const bool onStart = GetFocus() == Button2;
    for (const auto& [button, framed] : {std::pair{Button2, onStart}, std::pair{Button1, !onStart}}) {
        const DWORD wanted = framed ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        if ((static_cast<DWORD>(GetWindowLongA(button, GWL_STYLE)) & BS_TYPEMASK) != wanted)
            SendMessageA(button, BM_SETSTYLE, wanted, TRUE);
    }
}

void TfrmStrakel_MainForm::Button2Click(HWND) {
    const std::string folder = EditText(edPath);
    const bool scanSubfolders = SendMessageA(chbxSubFolders, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // The figures reach the user through the run's statistics message.
    strakel::MessageObserver messages([this](const strakel::UserMessage& message) { ShowUserMessage(message); });
    strakel::RemoveProperties(folder, scanSubfolders, PropertyNamesToMatch(), messages);
}

void TfrmStrakel_MainForm::Button1Click(HWND) { SendMessageA(Window, WM_CLOSE, 0, 0); }

LRESULT CALLBACK TfrmStrakel_MainForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = reinterpret_cast<TfrmStrakel_MainForm*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        form->Window = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TfrmStrakel_MainForm*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (form == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    // No C++ exception may unwind through the system's code that called
    // this: an error that escapes a handler ends here, in the
    // application-wide error box, and the window stays open.
    try {
        return form->HandleMessage(message, wParam, lParam);
    } catch (...) {
        TStrakelApplication::ShowEscapedError();
        return 0;
    }
}

LRESULT TfrmStrakel_MainForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE: WMActivate(wParam); return 0;
    case WM_COMMAND: WMCommand(wParam, lParam); return 0;
    case DM_GETDEFID:
        // Enter on a control that is not a push button presses Close.
        return MAKELRESULT(GetDlgCtrlID(Button1), DC_HASDEFID);
    case WM_CTLCOLORSTATIC: return WMCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DRAWITEM: WMDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_CLOSE: WMClose(); return 0;
    case WM_NCDESTROY: Window = nullptr; break;
    default: break;
    }
    return DefWindowProcA(Window, message, wParam, lParam);
}

void TfrmStrakel_MainForm::WMActivate(WPARAM wParam) {
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(Window, focus)) FocusOnDeactivation = focus;
        return;
    }
    // Active again: the focus goes back where it was, at first to the first
    // control in tab order.
    SetFocus(FocusOnDeactivation != nullptr ? FocusOnDeactivation : GetNextDlgTabItem(Window, nullptr, FALSE));
}

void TfrmStrakel_MainForm::WMCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED) return;
    auto* sender = reinterpret_cast<HWND>(lParam);
    const int id = LOWORD(wParam);
    if (id == GetDlgCtrlID(Button2))
        Button2Click(sender);
    else if (id == GetDlgCtrlID(Button1))
        Button1Click(sender);
}

LRESULT TfrmStrakel_MainForm::WMCtlColorStatic(HDC dc, HWND control) {
    // Memo1 is read-only, and a read-only edit box asks for the colours of
    // a static control.
    if (control == Memo1) {
        SetBkColor(dc, RGB(HelpMemoColour.Red, HelpMemoColour.Green, HelpMemoColour.Blue));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(HelpMemoBrush.get());
    }
    return DefWindowProcA(Window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
}

void TfrmStrakel_MainForm::WMDrawItem(const DRAWITEMSTRUCT& item) {
    // A shape fills its box less the last column and the last row.
    const HWND shapes[] = {Shape1, Shape2, Shape3};
    const auto shape = std::find(std::begin(shapes), std::end(shapes), item.hwndItem);
    if (shape == std::end(shapes)) return;
    const Rgb colour = ShapeColours[static_cast<std::size_t>(shape - std::begin(shapes))];
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    const TBrushHandle fill(CreateSolidBrush(RGB(colour.Red, colour.Green, colour.Blue)));
    const RECT filled = {item.rcItem.left, item.rcItem.top, item.rcItem.right - 1, item.rcItem.bottom - 1};
    FillRect(item.hDC, &filled, fill.get());
}

void TfrmStrakel_MainForm::WMClose() {
    // Closing the main window ends the event loop, and with it the program.
    ShowWindow(Window, SW_HIDE);
    PostQuitMessage(0);
}
