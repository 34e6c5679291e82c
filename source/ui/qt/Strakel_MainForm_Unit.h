#pragma once
// The program's one window: a folder, the choice to scan its subfolders, a
// list of property names, and the Start and Close commands.

#include "RemovalTypes.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QString>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The application object. An error that escapes an event handler is shown
// in the application-wide error box, and the event loop goes on. The
// window's click handlers hand theirs over before they reach Qt's own code;
// notify() catches whatever else gets through.
class TStrakelApplication : public QApplication {
    Q_OBJECT

public:
    TStrakelApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The application-wide error box for the exception being handled; call
    // it only from within a catch block.
    static void ShowEscapedError();
};

// A rectangle filled in one colour, without outline; the fill leaves out
// the box's last column and last row.
class TShape : public QWidget {
    Q_OBJECT

public:
    TShape(const QColor& fill, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor Fill;
};

// A dialog-type window, so that the default-button frame follows the
// focused button. Every key on a control that takes the focus goes through
// the window's key rules (ActionOfKey) in eventFilter, which carries out
// what they say or leaves the key to the control.
class TfrmStrakel_MainForm : public QDialog {
    Q_OBJECT

public:
    explicit TfrmStrakel_MainForm(QWidget* parent = nullptr);

    // The lines of mPropList as the memo shows them, wrapped lines split
    // where the memo wraps them, as the run gets them.
    strakel::TextLines ShownPropertyNames() const;

    // Shows one message of the run as a modal box owned by the window.
    void ShowUserMessage(const strakel::UserMessage& message);

    // The controls, owned by the window.
    QLineEdit* edPath;
    QLabel* Label1;
    QPlainTextEdit* mPropList;
    QPushButton* Button2;
    QCheckBox* chbxSubFolders;
    QPlainTextEdit* Memo1;
    QLabel* Label2;
    QPushButton* Button1;
    TShape* Shape1;
    TShape* Shape2;
    TShape* Shape3;

    // Start: a removal run over the window's inputs, as they stand now. An
    // error that ends the run leaves it as strakel::RemovalError.
    void Button2Click(QObject* Sender);
    // Close: closes the window, which ends the program.
    void Button1Click(QObject* Sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ScaleToFont();
    void CentreOnPrimaryScreen();
};
