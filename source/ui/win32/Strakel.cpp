// Start-up of the program: the application, its one window, the event loop.

#include "Host.h"
#include "Strakel_MainForm_Unit.h"

#include <windows.h>

#include <clocale>
#include <cstdlib>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The letter case of the C runtime follows the user's code page.
    std::setlocale(LC_CTYPE, "");
    strakel::host::KeepWriteFailuresFromKilling();
    try {
        TStrakelApplication application(instance);
        TfrmStrakel_MainForm frmStrakel_MainForm(application);
        return application.Run();
    } catch (...) {
        // The window could not be made: there is no window to stay open.
        TStrakelApplication::ShowEscapedError();
        return EXIT_FAILURE;
    }
}
