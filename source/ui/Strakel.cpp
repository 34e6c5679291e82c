// Start-up of the program: the application, its one window, the event loop.

#include "Strakel_MainForm_Unit.h"

#include <QIcon>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

bool IsSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Qt aborts with a long message when it finds no window system to talk to.
bool HasDisplay()
{
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv)
{
    // Names and paths are bytes in the user's code page.
    std::setlocale(LC_CTYPE, "");
    if (!HasDisplay()) {
        std::fputs("strakel: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
        return EXIT_FAILURE;
    }
    TStrakelApplication application(argc, argv);
    application.setWindowIcon(QIcon(QStringLiteral(":/strakel.png")));
    TfrmStrakel_MainForm frmStrakel_MainForm;
    frmStrakel_MainForm.show();
    return application.exec();
}
