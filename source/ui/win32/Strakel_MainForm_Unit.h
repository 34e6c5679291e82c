#pragma once
// The program's one window on the Win32 API: a folder, the choice to scan
// its subfolders, a list of property names, and the Start and Close
// commands. Tab, Enter and the default button come from the dialog manager
// (IsDialogMessage); the few key rules it does not give are in the
// controls' subclass procedures.

#include "RemovalTypes.h"

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

// The GDI objects the window owns, deleted with it.
struct TGdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using TFontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, TGdiObjectDeleter>;
using TBrushHandle = std::unique_ptr<std::remove_pointer_t<HBRUSH>, TGdiObjectDeleter>;

class TfrmStrakel_MainForm;

// The application object: its title, its own window that carries the task
// bar entry with the program icon and owns the main window, and the event
// loop. An error that escapes an event handler is shown in the
// application-wide error box and the loop goes on.
class TStrakelApplication {
public:
    explicit TStrakelApplication(HINSTANCE instance);
    ~TStrakelApplication();
    TStrakelApplication(const TStrakelApplication&) = delete;
    TStrakelApplication& operator=(const TStrakelApplication&) = delete;

    HINSTANCE Instance() const { return InstanceHandle; }
    // The window of the task bar entry; it owns the main window.
    HWND Handle() const { return Window; }

    // The first window created is the main window: the loop ends when it is
    // closed, and the dialog manager works for its controls.
    TfrmStrakel_MainForm* MainForm() const { return MainFormWindow; }
    void SetMainForm(TfrmStrakel_MainForm* form);

    // Shows the task bar entry and the main window.
    void ShowMainForm();
    // Shows the main window, then dispatches messages until the main window
    // is closed. Returns the program's exit status.
    int Run();
    // Dispatches one message the way the event loop does: the dialog
    // manager first, so that Tab, the arrows and Enter work in the window.
    void DispatchLoopMessage(MSG& message);

    // The application-wide error box for the exception being handled; call
    // it only from within a catch block.
    static void ShowEscapedError();


private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE InstanceHandle;
    HWND Window = nullptr;
    TfrmStrakel_MainForm* MainFormWindow = nullptr;
};

class TfrmStrakel_MainForm {
public:
    // Creates the window and its controls, hidden and owned by the
    // application's window; the first one becomes the main window.
    explicit TfrmStrakel_MainForm(TStrakelApplication& application);
    ~TfrmStrakel_MainForm();
    TfrmStrakel_MainForm(const TfrmStrakel_MainForm&) = delete;
    TfrmStrakel_MainForm& operator=(const TfrmStrakel_MainForm&) = delete;

    HWND Handle() const { return Window; }

    // A control by its name in the design ("edPath", "Shape2"...), found by
    // its identifier.
    HWND ControlNamed(std::string_view name) const;

    // Shows the window; the first time, centred on the primary screen.
    void Show();

    // The lines of mPropList as the memo shows them, wrapped lines split
    // where the memo wraps them, in UTF-8.
    strakel::TextLines ShownPropertyNames() const;
    // Those names as the run gets them: spelt as the form files spell them,
    // in the ANSI code page; a name it cannot spell is left out.
    strakel::TextLines PropertyNamesToMatch() const;

    // Shows one message of the run as a modal box owned by the window.
    void ShowUserMessage(const strakel::UserMessage& message);

    // Puts the default-button frame on Start while Start has the focus, and
    // on Close at all other times.
    void ShowDefaultFrame() const;

    // The controls, children of the window and destroyed with it.
    HWND edPath = nullptr;
    HWND Label1 = nullptr;
    HWND mPropList = nullptr;
    HWND Button2 = nullptr;
    HWND chbxSubFolders = nullptr;
    HWND Memo1 = nullptr;
    HWND Label2 = nullptr;
    HWND Button1 = nullptr;
    HWND Shape1 = nullptr;
    HWND Shape2 = nullptr;
    HWND Shape3 = nullptr;

    // Start: a removal run over the window's inputs, as they stand now. An
    // error that ends the run leaves it as strakel::RemovalError.
    void Button2Click(HWND Sender);
    // Close: closes the window, which ends the program.
    void Button1Click(HWND Sender);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    HWND CreateControl(std::string_view name, const wchar_t* windowClass, std::string_view text, DWORD style,
                       DWORD exStyle = 0);
    void ScaleToFont();
    void CentreOnPrimaryScreen();
    void ApplyMenuAndFrameRules();

    void WMActivate(WPARAM wParam);
    void WMCommand(WPARAM wParam, LPARAM lParam);
    LRESULT WMCtlColorStatic(HDC dc, HWND control);
    void WMDrawItem(const DRAWITEMSTRUCT& item);
    void WMClose();

    TStrakelApplication& Application;
    HWND Window = nullptr;
    TFontHandle Font;
    TBrushHandle HelpMemoBrush;
    // The control that had the focus when the window was last deactivated;
    // it gets the focus back when the window is active again.
    HWND FocusOnDeactivation = nullptr;
    bool ShownBefore = false;
};
