#include "Strakel_MainForm_Unit.h"

#include "MainFormDefinition.h"
#include "RemovalRun.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

using namespace strakel::ui;

constexpr const char* ApplicationWindowClass = "TStrakelApplication";
constexpr const char* MainFormWindowClass = "TfrmStrakel_MainForm";
constexpr UINT_PTR KeyRulesSubclassId = 1;
// The controls' identifiers: their index in ControlBoxes plus this. It keeps
// them clear of IDOK and IDCANCEL, which the dialog manager sends for Enter
// and Escape.
constexpr int FirstControlId = 100;

// The fixed dialog frame: caption, window menu and close box, no sizing
// border, no minimise or maximise box, no icon.
constexpr DWORD MainFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
constexpr DWORD MainFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;

std::string ToString(std::string_view text)
{
    return std::string(text);
}

// The lines as an edit box's text: CR LF between them, none after the last.
std::string JoinLines(const auto& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text.append(i == 0 ? "" : "\r\n").append(lines[i]);
    return text;
}

void FailIf(bool failed, const char* what)
{
    if (failed)
        throw std::runtime_error(what);
}

bool IsKeyDown(int virtualKey)
{
    return (GetKeyState(virtualKey) & 0x8000) != 0;
}

bool IsArrowKey(WPARAM virtualKey)
{
    return virtualKey == VK_LEFT || virtualKey == VK_UP || virtualKey == VK_RIGHT || virtualKey == VK_DOWN;
}

void MoveFocusInTabOrder(HWND from, bool previous)
{
    if (HWND next = GetNextDlgTabItem(GetParent(from), from, previous))
        SetFocus(next);
}

// What the control asks of the dialog manager for one key. The control's
// own answer is taken without the message: given the message, a multi-line
// edit box switches to a mode in which Escape closes the window and Tab
// goes to a dialog that this window is not.
LRESULT DialogCode(HWND control, WPARAM wParam, LPARAM lParam, const TfrmStrakel_MainForm& form)
{
    LRESULT code = DefSubclassProc(control, WM_GETDLGCODE, wParam, 0);
    const bool isMemo = control == form.mPropList || control == form.Memo1;
    if (isMemo || control == form.edPath)
        // Only edPath selects its text on entry, by its own rule below.
        code &= ~DLGC_HASSETSEL;
    if (isMemo)
        // A multi-line edit box wants every key; these leave Tab and
        // Escape to the dialog manager.
        code &= ~DLGC_WANTALLKEYS;
    else if (control != form.edPath)
        code |= DLGC_WANTARROWS;  // handled in KeyRulesProc

    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (message == nullptr || message->message != WM_KEYDOWN)
        return code;
    switch (message->wParam) {
    case VK_RETURN:
        // A memo takes Enter as a new line. Elsewhere Enter presses a
        // button only while Shift and Ctrl are up (Alt+Enter never reaches
        // the dialog manager); with them down the control takes the key
        // and does nothing with it.
        if (isMemo || IsKeyDown(VK_SHIFT) || IsKeyDown(VK_CONTROL))
            code |= DLGC_WANTMESSAGE;
        break;
    case VK_TAB:
        // Ctrl+Tab moves no focus.
        if (IsKeyDown(VK_CONTROL))
            code |= DLGC_WANTMESSAGE;
        break;
    default:
        break;
    }
    return code;
}

// The key and focus rules that the dialog manager does not give, for the
// six controls that take the focus.
LRESULT CALLBACK KeyRulesProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR formData) noexcept
{
    const auto& form = *reinterpret_cast<const TfrmStrakel_MainForm*>(formData);
    switch (message) {
    case WM_GETDLGCODE:
        return DialogCode(control, wParam, lParam, form);
    case WM_KEYDOWN:
        // On the buttons and the check box the arrows move the focus along
        // the tab order, as Tab and Shift+Tab do.
        if (IsArrowKey(wParam) && control != form.edPath && control != form.mPropList && control != form.Memo1) {
            MoveFocusInTabOrder(control, wParam == VK_LEFT || wParam == VK_UP);
            return 0;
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
    case WM_NCDESTROY:
        RemoveWindowSubclass(control, KeyRulesProc, KeyRulesSubclassId);
        break;
    default:
        break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

// Modal until dismissed with OK, Enter or Escape.
void ShowModalBox(HWND owner, const std::string& title, const std::string& text, UINT icon)
{
    MessageBoxA(owner, text.c_str(), title.c_str(), MB_OK | icon);
}

RECT ScaledRect(int left, int top, int width, int height, int textHeight)
{
    const auto scaled = [textHeight](int edge) {
        return (edge * textHeight + DesignTextHeight / 2) / DesignTextHeight;
    };
    return {scaled(left), scaled(top), scaled(left + width), scaled(top + height)};
}

SIZE TextSize(HDC dc, std::string_view text)
{
    SIZE size{};
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    return size;
}

// A device context of the window with the window's font selected.
class TFontDC {
public:
    TFontDC(HWND window, HFONT font)
        : Window(window)
        , DC(GetDC(window))
    {
        FailIf(DC == nullptr, "GetDC failed");
        Previous = SelectObject(DC, font);
    }
    ~TFontDC()
    {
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

int ScreenPixelsPerInch()
{
    HDC screen = GetDC(nullptr);
    FailIf(screen == nullptr, "GetDC failed");
    const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return pixelsPerInch;
}

}  // namespace

// ---------------------------------------------------------------------------
// TStrakelApplication

TStrakelApplication::TStrakelApplication(HINSTANCE instance)
    : InstanceHandle(instance)
{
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

TStrakelApplication::~TStrakelApplication()
{
    DestroyWindow(Window);
}

void TStrakelApplication::SetMainForm(TfrmStrakel_MainForm* form)
{
    if (MainFormWindow == nullptr || form == nullptr)
        MainFormWindow = form;
}

void TStrakelApplication::ShowMainForm()
{
    FailIf(MainFormWindow == nullptr, "The application has no main window");
    ShowWindow(Window, SW_SHOWNOACTIVATE);
    MainFormWindow->Show();
}

int TStrakelApplication::Run()
{
    ShowMainForm();
    MSG message;
    BOOL got;
    while ((got = GetMessageA(&message, nullptr, 0, 0)) > 0)
        DispatchLoopMessage(message);
    return got == 0 ? static_cast<int>(message.wParam) : EXIT_FAILURE;
}

void TStrakelApplication::DispatchLoopMessage(MSG& message)
{
    if (MainFormWindow != nullptr && IsDialogMessageA(MainFormWindow->Handle(), &message)) {
        // After moving the focus with Tab the dialog manager tidies the
        // default-button frames by rules of its own.
        MainFormWindow->ShowDefaultFrame();
        return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

void TStrakelApplication::ShowEscapedError()
{
    const std::string message = MessageOfHandledError();
    // Owned by the active window, which is active again once the box is
    // dismissed; without one, every window of the program waits for it.
    HWND owner = GetActiveWindow();
    ShowModalBox(owner, ToString(ApplicationTitle), ErrorBoxText(message),
                 MB_ICONERROR | (owner == nullptr ? MB_TASKMODAL : 0));
}

LRESULT CALLBACK TStrakelApplication::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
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
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// TfrmStrakel_MainForm

TfrmStrakel_MainForm::TfrmStrakel_MainForm(TStrakelApplication& application)
    : Application(application)
    , HelpMemoBrush(CreateSolidBrush(RGB(HelpMemoColour.Red, HelpMemoColour.Green, HelpMemoColour.Blue)))
{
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

    Window = CreateWindowExA(MainFormExStyle, MainFormWindowClass, ToString(WindowCaption).c_str(), MainFormStyle,
                             0, 0, ClientWidth, ClientHeight, application.Handle(), nullptr, application.Instance(),
                             this);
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

TfrmStrakel_MainForm::~TfrmStrakel_MainForm()
{
    if (Application.MainForm() == this)
        Application.SetMainForm(nullptr);
    // The controls go with their window; the font and brush after them.
    if (Window != nullptr)
        DestroyWindow(Window);
}

HWND TfrmStrakel_MainForm::CreateControl(int index, const char* windowClass, const char* text, DWORD style,
                                         DWORD exStyle)
{
    const ControlBox& box = ControlBoxes[index];
    HWND control = CreateWindowExA(exStyle, windowClass, text, WS_CHILD | WS_VISIBLE | style, box.Left, box.Top,
                                   box.Width, box.Height, Window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(FirstControlId + index)),
                                   Application.Instance(), nullptr);
    FailIf(control == nullptr, "CreateWindowEx failed for a control");
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(Font.get()), FALSE);
    return control;
}

void TfrmStrakel_MainForm::CreateControls()
{
    // Created in the order of ControlBoxes: the tab order, then the labels
    // and shapes, so that the dialog manager's order of controls is the tab
    // order.
    constexpr DWORD memoStyle = WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    const std::string folder = ToString(DefaultFolder);
    const std::string names = JoinLines(SampleNames);
    const std::string help = JoinLines(HelpLines);
    edPath = CreateControl(0, WC_EDITA, folder.c_str(), WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
    chbxSubFolders =
        CreateControl(1, WC_BUTTONA, ToString(SubfoldersCaption).c_str(), WS_TABSTOP | BS_AUTOCHECKBOX);
    mPropList = CreateControl(2, WC_EDITA, names.c_str(), memoStyle, WS_EX_CLIENTEDGE);
    Button2 = CreateControl(3, WC_BUTTONA, ToString(StartCaption).c_str(), WS_TABSTOP | BS_PUSHBUTTON);
    Button1 = CreateControl(4, WC_BUTTONA, ToString(CloseCaption).c_str(), WS_TABSTOP | BS_DEFPUSHBUTTON);
    Memo1 = CreateControl(5, WC_EDITA, help.c_str(), memoStyle | ES_READONLY, WS_EX_CLIENTEDGE);
    Label1 = CreateControl(6, WC_STATICA, ToString(FolderLabelCaption).c_str(), SS_LEFT | SS_NOPREFIX);
    Label2 = CreateControl(7, WC_STATICA, ToString(NamesLabelCaption).c_str(), SS_LEFT | SS_NOPREFIX);
    Shape1 = CreateControl(8, WC_STATICA, "", SS_OWNERDRAW);
    Shape2 = CreateControl(9, WC_STATICA, "", SS_OWNERDRAW);
    Shape3 = CreateControl(10, WC_STATICA, "", SS_OWNERDRAW);

    // The program sets no length limit on its edit boxes.
    for (HWND edit : {edPath, mPropList, Memo1})
        SendMessageA(edit, EM_SETLIMITTEXT, 0, 0);
    if (DefaultScanSubfolders)
        SendMessageA(chbxSubFolders, BM_SETCHECK, BST_CHECKED, 0);
    for (HWND control : {edPath, chbxSubFolders, mPropList, Button2, Button1, Memo1})
        FailIf(!SetWindowSubclass(control, KeyRulesProc, KeyRulesSubclassId, reinterpret_cast<DWORD_PTR>(this)),
               "SetWindowSubclass failed");
}

void TfrmStrakel_MainForm::ScaleToFont()
{
    const TFontDC dc(Window, Font.get());
    const int textHeight = TextSize(dc.Handle(), "0").cy;
    const std::array<HWND, ControlBoxes.size()> controls = {edPath, chbxSubFolders, mPropList, Button2,
                                                            Button1, Memo1, Label1, Label2,
                                                            Shape1, Shape2, Shape3};
    // With the design's text height the scaling leaves every edge as it is.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlBox& box = ControlBoxes[i];
        const RECT edges = ScaledRect(box.Left, box.Top, box.Width, box.Height, textHeight);
        MoveWindow(controls[i], edges.left, edges.top, edges.right - edges.left, edges.bottom - edges.top, FALSE);
    }

    RECT frame = ScaledRect(0, 0, ClientWidth, ClientHeight, textHeight);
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
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc.Handle(), &metrics);
    RECT path{};
    GetWindowRect(edPath, &path);
    SetWindowPos(edPath, nullptr, 0, 0, path.right - path.left, metrics.tmHeight + 8,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmStrakel_MainForm::ApplyMenuAndFrameRules()
{
    // The window menu offers moving and closing only.
    HMENU menu = GetSystemMenu(Window, FALSE);
    FailIf(menu == nullptr, "GetSystemMenu failed");
    for (int position = GetMenuItemCount(menu) - 1; position >= 0; --position) {
        const UINT command = GetMenuItemID(menu, position);
        if (command != SC_MOVE && command != SC_CLOSE)
            DeleteMenu(menu, position, MF_BYPOSITION);
    }
    // No icon in the frame, also where the system would lend one.
    SendMessageA(Window, WM_SETICON, ICON_SMALL, 0);
    SendMessageA(Window, WM_SETICON, ICON_BIG, 0);
}

void TfrmStrakel_MainForm::Show()
{
    if (!ShownBefore)
        CentreOnPrimaryScreen();
    ShownBefore = true;
    ShowWindow(Window, SW_SHOWNORMAL);
    SetForegroundWindow(Window);
}

void TfrmStrakel_MainForm::CentreOnPrimaryScreen()
{
    RECT frame{};
    GetWindowRect(Window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(Window, nullptr, std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2),
                 std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

strakel::TextLines TfrmStrakel_MainForm::ShownPropertyNames() const
{
    strakel::TextLines names;
    const auto count = static_cast<int>(SendMessageA(mPropList, EM_GETLINECOUNT, 0, 0));
    for (int line = 0; line < count; ++line) {
        const auto start = SendMessageA(mPropList, EM_LINEINDEX, line, 0);
        const auto length = static_cast<std::size_t>(SendMessageA(mPropList, EM_LINELENGTH, start, 0));
        // EM_GETLINE takes the buffer's size in its first two bytes, and a
        // buffer of at least that much.
        std::string text(std::max<std::size_t>(length, sizeof(WORD)), '\0');
        *reinterpret_cast<WORD*>(text.data()) = static_cast<WORD>(std::min<std::size_t>(length, 0xFFFF));
        const auto copied = static_cast<std::size_t>(
            SendMessageA(mPropList, EM_GETLINE, line, reinterpret_cast<LPARAM>(text.data())));
        text.resize(std::min(copied, length));
        names.push_back(std::move(text));
    }
    // Text that ends with a line break shows an empty last line, which is no
    // entry; an empty memo shows one empty line and gives no entry at all.
    if (!names.empty() && names.back().empty())
        names.pop_back();
    return names;
}

void TfrmStrakel_MainForm::ShowUserMessage(const strakel::UserMessage& message)
{
    ShowModalBox(Window, message.Title, message.Text,
                 message.Kind == strakel::MessageKind::Warning ? MB_ICONWARNING : MB_ICONINFORMATION);
}

void TfrmStrakel_MainForm::ShowDefaultFrame() const
{
    const bool onStart = GetFocus() == Button2;
    for (const auto& [button, framed] : {std::pair{Button2, onStart}, std::pair{Button1, !onStart}}) {
        const DWORD wanted = framed ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        if ((static_cast<DWORD>(GetWindowLongA(button, GWL_STYLE)) & BS_TYPEMASK) != wanted)
            SendMessageA(button, BM_SETSTYLE, wanted, TRUE);
    }
}

void TfrmStrakel_MainForm::Button2Click(HWND)
{
    const int length = GetWindowTextLengthA(edPath);
    std::string folder(static_cast<std::size_t>(length) + 1, '\0');
    folder.resize(static_cast<std::size_t>(GetWindowTextA(edPath, folder.data(), length + 1)));
    const bool scanSubfolders = SendMessageA(chbxSubFolders, BM_GETCHECK, 0, 0) == BST_CHECKED;
    // The figures reach the user through the run's statistics message.
    strakel::RemoveProperties(folder, scanSubfolders, ShownPropertyNames(),
                              [this](const strakel::UserMessage& message) { ShowUserMessage(message); });
}

void TfrmStrakel_MainForm::Button1Click(HWND)
{
    SendMessageA(Window, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK TfrmStrakel_MainForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* form = reinterpret_cast<TfrmStrakel_MainForm*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        form->Window = window;
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TfrmStrakel_MainForm*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (form == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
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

LRESULT TfrmStrakel_MainForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ACTIVATE:
        WMActivate(wParam);
        return 0;
    case WM_COMMAND:
        WMCommand(wParam, lParam);
        return 0;
    case DM_GETDEFID:
        // Enter on a control that is not a push button presses Close.
        return MAKELRESULT(GetDlgCtrlID(Button1), DC_HASDEFID);
    case WM_CTLCOLORSTATIC:
        return WMCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DRAWITEM:
        WMDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_CLOSE:
        WMClose();
        return 0;
    case WM_NCDESTROY:
        Window = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcA(Window, message, wParam, lParam);
}

void TfrmStrakel_MainForm::WMActivate(WPARAM wParam)
{
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(Window, focus))
            FocusOnDeactivation = focus;
        return;
    }
    // Active again: the focus goes back where it was, at first to the first
    // control in tab order.
    SetFocus(FocusOnDeactivation != nullptr ? FocusOnDeactivation : GetNextDlgTabItem(Window, nullptr, FALSE));
}

void TfrmStrakel_MainForm::WMCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return;
    auto* sender = reinterpret_cast<HWND>(lParam);
    const int id = LOWORD(wParam);
    if (id == GetDlgCtrlID(Button2))
        Button2Click(sender);
    else if (id == GetDlgCtrlID(Button1))
        Button1Click(sender);
}

LRESULT TfrmStrakel_MainForm::WMCtlColorStatic(HDC dc, HWND control)
{
    // Memo1 is read-only, and a read-only edit box asks for the colours of
    // a static control.
    if (control == Memo1) {
        SetBkColor(dc, RGB(HelpMemoColour.Red, HelpMemoColour.Green, HelpMemoColour.Blue));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(HelpMemoBrush.get());
    }
    return DefWindowProcA(Window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
}

void TfrmStrakel_MainForm::WMDrawItem(const DRAWITEMSTRUCT& item)
{
    // A shape fills its box less the last column and the last row.
    const HWND shapes[] = {Shape1, Shape2, Shape3};
    const auto shape = std::find(std::begin(shapes), std::end(shapes), item.hwndItem);
    if (shape == std::end(shapes))
        return;
    const Rgb colour = ShapeColours[static_cast<std::size_t>(shape - std::begin(shapes))];
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    const TBrushHandle fill(CreateSolidBrush(RGB(colour.Red, colour.Green, colour.Blue)));
    const RECT filled = {item.rcItem.left, item.rcItem.top, item.rcItem.right - 1, item.rcItem.bottom - 1};
    FillRect(item.hDC, &filled, fill.get());
}

void TfrmStrakel_MainForm::WMClose()
{
    // Closing the main window ends the event loop, and with it the program.
    ShowWindow(Window, SW_HIDE);
    PostQuitMessage(0);
}
