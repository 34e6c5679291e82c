// Start-up of the program: the application, its one window, the event loop.

#include "Host.h"
#include "Strakel_MainForm_Unit.h"

#include <QIcon>
#include <QStringList>
#include <QtGlobal>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

bool HasDisplay() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"); }

// While the application connects to the window system, Qt's messages are
// held back: when the display cannot be reached, Qt ends the program with a
// fatal message and an abort, and one clear line serves the user better.
QStringList& HeldMessages() {
    static QStringList held;
    return held;
}

void HoldMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs("strakel: cannot connect to the graphical display\n", stderr);
        std::_Exit(EXIT_FAILURE);
    }
    HeldMessages().append(text);
}

}  // namespace

int main(int argc, char** argv) {
    // Names and paths are bytes in the user's code page.
    std::setlocale(LC_CTYPE, "");
    // A rewrite past the file size limit then fails and is undone, shown
    // as "Stream write error", instead of ending the program half-way.
    strakel::host::KeepWriteFailuresFromKilling();
    if (!HasDisplay()) {
        std::fputs("strakel: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n", stderr);
        return EXIT_FAILURE;
    }
    const QtMessageHandler qtHandler = qInstallMessageHandler(HoldMessage);
    TStrakelApplication application(argc, argv);
    qInstallMessageHandler(qtHandler);
    for (const QString& text : std::as_const(HeldMessages())) qWarning().noquote() << text;

    application.setWindowIcon(QIcon(QStringLiteral(":/strakel.png")));
    TfrmStrakel_MainForm frmStrakel_MainForm;
    frmStrakel_MainForm.show();
    return application.exec();
}
