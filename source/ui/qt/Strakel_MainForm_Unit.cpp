#include "Strakel_MainForm_Unit.h"

#include "FrameExtents.h"
#include "MainFormDefinition.h"
#include "RemovalRun.h"
#include "WindowRules.h"

#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

using namespace strakel::ui;

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QColor Colour(Rgb rgb) { return QColor(rgb.Red, rgb.Green, rgb.Blue); }

// The run's texts are bytes in the user's code page; paths in them must
// come back as the file system spelled them.
QString FromBytes(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

// Modal until dismissed with OK, Enter or Escape. Plain text, so that a
// path holding "<" is shown as it is and not taken for markup.
void ShowModalBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* owner) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // Not every window system hands the activation back by itself.
    if (owner != nullptr) owner->activateWindow();
}

// The key as the window's rules name it, and the modifiers held with it.
Key KeyOf(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return Key::Enter;
    case Qt::Key_Space: return Key::Space;
    case Qt::Key_Escape: return Key::Escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:  // Shift+Tab
        return Key::Tab;
    case Qt::Key_Left: return Key::Left;
    case Qt::Key_Up: return Key::Up;
    case Qt::Key_Right: return Key::Right;
    case Qt::Key_Down: return Key::Down;
    default: return !event.text().isEmpty() && event.text().front().isPrint() ? Key::Character : Key::Other;
    }
}

KeyModifiers ModifiersOf(const QKeyEvent& event) {
    const Qt::KeyboardModifiers held = event.modifiers();
    return {held.testFlag(Qt::ShiftModifier), held.testFlag(Qt::ControlModifier), held.testFlag(Qt::AltModifier)};
}

// The lines of a wrapping memo as it shows them, from the top, in the
// user's code page.
std::vector<std::string> ShownLines(const QPlainTextEdit& memo) {
    const QTextDocument& document = *memo.document();
    // Blocks outside the visible part are laid out only on demand.
    const auto* documentLayout = qobject_cast<const QPlainTextDocumentLayout*>(document.documentLayout());
    std::vector<std::string> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        documentLayout->ensureBlockLayout(block);
        const QString text = block.text();
        const QTextLayout& layout = *block.layout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            lines.push_back(text.mid(line.textStart(), line.textLength()).toLocal8Bit().toStdString());
        }
    }
    return lines;
}

// Qt's widget code is built without exception support: an error that
// unwound through it from a click handler would skip its clean-ups. So the
// error is caught right at the handler and shown as if it had reached the
// event loop.
std::function<void()> CatchingErrors(std::function<void()> handler) {
    return [handler = std::move(handler)] {
        try {
            handler();
        } catch (...) {
            TStrakelApplication::ShowEscapedError();
        }
    };
}

QRect ToRect(const Edges& edges) { return QRect(edges.Left, edges.Top, edges.Width(), edges.Height()); }

// The window scales itself by the height of its text, in device pixels;
// Qt's own scaling by the screen's density would come on top of that.
// Qt reads the switch when the application object is made, so this runs as
// part of making it.
int& WithoutToolkitScaling(int& argc) {
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    return argc;
}

// A character height of FontPointSize points at the screen's density,
// rounded to whole pixels as the design's 11 pixels at 96 pixels per inch.
int FontPixelSize(const QScreen& screen) {
    const int dotsPerInch = qRound(screen.logicalDotsPerInchY());
    return (FontPointSize * dotsPerInch + 36) / 72;
}

}  // namespace

TStrakelApplication::TStrakelApplication(int& argc, char** argv) : QApplication(WithoutToolkitScaling(argc), argv) {
    setApplicationName(Text(ApplicationTitle));
    setDesktopFileName(QStringLiteral("strakel"));
}

bool TStrakelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowEscapedError();
        return true;
    }
}

void TStrakelApplication::ShowEscapedError() {
    ShowModalBox(QMessageBox::Critical, applicationName(), FromBytes(ErrorBoxText(MessageOfHandledError())),
                 activeWindow());
}

TShape::TShape(const QColor& fill, QWidget* parent) : QWidget(parent), Fill(fill) {}

void TShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width() - 1, height() - 1), Fill);
}

TfrmStrakel_MainForm::TfrmStrakel_MainForm(QWidget* parent)
    : QDialog(parent),
      edPath(new QLineEdit(Text(DefaultFolder), this)),
      Label1(new QLabel(Text(FolderLabelCaption), this)),
      mPropList(new QPlainTextEdit(this)),
      Button2(new QPushButton(Text(StartCaption), this)),
      chbxSubFolders(new QCheckBox(Text(SubfoldersCaption), this)),
      Memo1(new QPlainTextEdit(this)),
      Label2(new QLabel(Text(NamesLabelCaption), this)),
      Button1(new QPushButton(Text(CloseCaption), this)),
      Shape1(new TShape(Colour(ShapeColours[0]), this)),
      Shape2(new TShape(Colour(ShapeColours[1]), this)),
      Shape3(new TShape(Colour(ShapeColours[2]), this)) {
    // A fixed frame with a close box only; the size is fixed below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(Text(WindowCaption));
    // The window's task bar entry is the application's: the title bar
    // shows the caption, the task bar the application's title. Task bars on
    // X11 label an entry by the window's icon name.
    setWindowIconText(Text(ApplicationTitle));
    // The family is missing on most systems. Its stand-ins were chosen by
    // measuring at 11 pixels, against wine's "MS Sans Serif" (the text "0"
    // 13 pixels high, the help lines 114 to 398 pixels wide): in Liberation
    // Sans "0" is as high and each line about 3 % wider (the widest 410),
    // in DejaVu Sans Condensed about 6 % (417). Either way every help line
    // fits on one line of Memo1, which is 439 pixels wide inside.
    QFont windowFont;
    windowFont.setFamilies(
        {Text(FontFamily), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed")});
    windowFont.setStyleHint(QFont::SansSerif);
    windowFont.setPixelSize(FontPixelSize(*screen()));
    setFont(windowFont);

    // The designer's names, so that the window can be inspected by them.
    setObjectName(QStringLiteral("frmStrakel_MainForm"));
    const std::pair<QWidget*, const char*> controlNames[] = {{edPath, "edPath"},
                                                             {Label1, "Label1"},
                                                             {mPropList, "mPropList"},
                                                             {Button2, "Button2"},
                                                             {chbxSubFolders, "chbxSubFolders"},
                                                             {Memo1, "Memo1"},
                                                             {Label2, "Label2"},
                                                             {Button1, "Button1"},
                                                             {Shape1, "Shape1"},
                                                             {Shape2, "Shape2"},
                                                             {Shape3, "Shape3"}};
    for (const auto& [control, name] : controlNames) control->setObjectName(QLatin1String(name));

    Memo1->setPlainText(Text(JoinLines(HelpLines, "\n")));
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette helpPalette = Memo1->palette();
    helpPalette.setColor(QPalette::Base, Colour(HelpMemoColour));
    Memo1->setPalette(helpPalette);
    mPropList->setPlainText(Text(JoinLines(SampleNames, "\n")));
    for (QPlainTextEdit* memo : {Memo1, mPropList}) {
        memo->setTabChangesFocus(true);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    chbxSubFolders->setChecked(DefaultScanSubfolders);
    Button1->setDefault(true);
    for (QLabel* label : {Label1, Label2}) label->setTextFormat(Qt::PlainText);

    setTabOrder(edPath, chbxSubFolders);
    setTabOrder(chbxSubFolders, mPropList);
    setTabOrder(mPropList, Button2);
    setTabOrder(Button2, Button1);
    setTabOrder(Button1, Memo1);
    edPath->setFocus();

    // The key rules, for the controls that take the focus. A line edit
    // selects its whole text by itself when the focus comes from the
    // keyboard.
    for (QWidget* control : std::initializer_list<QWidget*>{edPath, chbxSubFolders, mPropList, Button2, Button1, Memo1})
        control->installEventFilter(this);
    connect(Button2, &QPushButton::clicked, this, CatchingErrors([this] { Button2Click(Button2); }));
    connect(Button1, &QPushButton::clicked, this, CatchingErrors([this] { Button1Click(Button1); }));

    ScaleToFont();
}

strakel::TextLines TfrmStrakel_MainForm::ShownPropertyNames() const {
    return NamesOfShownLines(ShownLines(*mPropList));
}

void TfrmStrakel_MainForm::ShowUserMessage(const strakel::UserMessage& message) {
    const QMessageBox::Icon icon =
        message.Kind == strakel::MessageKind::Warning ? QMessageBox::Warning : QMessageBox::Information;
    ShowModalBox(icon, FromBytes(message.Title),
                 FromBytes(message.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
}

void TfrmStrakel_MainForm::Button2Click(QObject*) {
    // The figures reach the user through the run's statistics message.
    strakel::MessageObserver messages([this](const strakel::UserMessage& message) { ShowUserMessage(message); });
    strakel::RemoveProperties(QFile::encodeName(edPath->text()).toStdString(), chbxSubFolders->isChecked(),
                              ShownPropertyNames(), messages);
}

void TfrmStrakel_MainForm::Button1Click(QObject*) { close(); }

void TfrmStrakel_MainForm::keyPressEvent(QKeyEvent* event) {
    // The controls' keys have been dealt with by the rules in eventFilter;
    // what reaches the window itself is no control's, and Enter and Escape
    // press no button from here.
    if (KeyOf(*event) == Key::Enter || KeyOf(*event) == Key::Escape) return;
    QDialog::keyPressEvent(event);
}

bool TfrmStrakel_MainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const std::optional<FocusControl> focus = FocusControlNamed(watched->objectName().toStdString());
    if (!focus) return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    const KeyAction action = ActionOfKey(*focus, KeyOf(key), ModifiersOf(key));
    switch (action) {
    case KeyAction::ControlsOwn: return false;
    case KeyAction::PressDefaultButton: Button1->click(); return true;
    case KeyAction::PressFocusedButton: static_cast<QPushButton*>(watched)->click(); return true;
    case KeyAction::StartNewLine: {
        // A line break of its own, also with Shift held, where the memo
        // would make a soft break within the line: a new entry for the run.
        QTextCursor cursor = mPropList->textCursor();
        cursor.insertBlock();
        mPropList->setTextCursor(cursor);
        return true;
    }
    case KeyAction::FocusNext:
    case KeyAction::FocusPrevious: focusNextPrevChild(action == KeyAction::FocusNext); return true;
    case KeyAction::Nothing: return true;
    }
    return false;
}

void TfrmStrakel_MainForm::ScaleToFont() {
    // The height of one line of text, laid out as the controls lay it out.
    const int textHeight = fontMetrics().size(Qt::TextSingleLine, QStringLiteral("0")).height();
    // With the design's text height the scaling leaves every edge as it is.
    for (const ControlBox& box : ControlBoxes)
        findChild<QWidget*>(Text(box.Name), Qt::FindDirectChildrenOnly)
            ->setGeometry(ToRect(ScaledBox(box, textHeight)));
    setFixedSize(ToRect(ScaledClientArea(textHeight)).size());
    Label1->adjustSize();
    Label2->adjustSize();
    edPath->resize(edPath->width(), EditBoxHeight(textHeight));
}

void TfrmStrakel_MainForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Until it is moved, the window is centred each time it is shown; the
    // move then keeps it where it is. This runs before the window is
    // mapped, so it lands in its place at once.
    if (!testAttribute(Qt::WA_Moved)) CentreOnPrimaryScreen();
}

void TfrmStrakel_MainForm::CentreOnPrimaryScreen() {
    // Before the window is first mapped, an X11 window manager alone knows
    // the frame it will draw, and is asked; elsewhere the frame is what the
    // window system reports (none without a window manager).
    const QMargins frame =
        RequestFrameExtents(*windowHandle(), std::chrono::milliseconds(500)).value_or(windowHandle()->frameMargins());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize window = size().grownBy(frame);
    const QPoint frameTopLeft(CentredStart(screen.left(), screen.width(), window.width()),
                              CentredStart(screen.top(), screen.height(), window.height()));
    setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), size()));
}
