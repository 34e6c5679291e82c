#include "Strakel_MainForm_Unit.h"

#include "FrameExtents.h"
#include "MainFormDefinition.h"
#include "RemovalRun.h"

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
#include <array>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <new>
#include <string_view>
#include <utility>

namespace {

using namespace strakel::ui;

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor Colour(Rgb rgb)
{
    return QColor(rgb.Red, rgb.Green, rgb.Blue);
}

template <std::size_t N>
QString JoinedLines(const std::array<std::string_view, N>& lines)
{
    QStringList joined;
    for (std::string_view line : lines)
        joined.append(Text(line));
    return joined.join(QLatin1Char('\n'));
}

// The run's texts are bytes in the user's code page; paths in them must
// come back as the file system spelled them.
QString FromBytes(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// Modal until dismissed with OK, Enter or Escape. Plain text, so that a
// path holding "<" is shown as it is and not taken for markup.
void ShowModalBox(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* owner)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    // Not every window system hands the activation back by itself.
    if (owner != nullptr)
        owner->activateWindow();
}

bool IsEnterKey(const QKeyEvent& key)
{
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

bool IsArrowKey(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

bool HasShiftCtrlOrAlt(const QKeyEvent& key)
{
    return key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

// The lines of a wrapping memo as it shows them, from the top.
QStringList ShownLines(const QPlainTextEdit& memo)
{
    const QTextDocument& document = *memo.document();
    // Blocks outside the visible part are laid out only on demand.
    const auto* documentLayout = qobject_cast<const QPlainTextDocumentLayout*>(document.documentLayout());
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        documentLayout->ensureBlockLayout(block);
        const QString text = block.text();
        const QTextLayout& layout = *block.layout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            lines.append(text.mid(line.textStart(), line.textLength()));
        }
    }
    // Text that ends with a line break shows an empty last line, which is
    // no entry.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Qt's widget code is built without exception support: an error that
// unwound through it from a click handler would skip its clean-ups. So the
// error is caught right at the handler and shown as if it had reached the
// event loop.
std::function<void()> CatchingErrors(std::function<void()> handler)
{
    return [handler = std::move(handler)] {
        try {
            handler();
        } catch (...) {
            TStrakelApplication::ShowEscapedError();
        }
    };
}

QRect ScaledRect(const QRect& rect, int textHeight)
{
    const auto scaled = [textHeight](int edge) { return (edge * textHeight + DesignTextHeight / 2) / DesignTextHeight; };
    const int left = scaled(rect.left());
    const int top = scaled(rect.top());
    return QRect(left, top, scaled(rect.left() + rect.width()) - left, scaled(rect.top() + rect.height()) - top);
}

// The window scales itself by the height of its text, in device pixels;
// Qt's own scaling by the screen's density would come on top of that.
// Qt reads the switch when the application object is made, so this runs as
// part of making it.
int& WithoutToolkitScaling(int& argc)
{
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    return argc;
}

// A character height of FontPointSize points at the screen's density,
// rounded to whole pixels as the design's 11 pixels at 96 pixels per inch.
int FontPixelSize(const QScreen& screen)
{
    const int dotsPerInch = qRound(screen.logicalDotsPerInchY());
    return (FontPointSize * dotsPerInch + 36) / 72;
}

}  // namespace

TStrakelApplication::TStrakelApplication(int& argc, char** argv)
    : QApplication(WithoutToolkitScaling(argc), argv)
{
    setApplicationName(Text(ApplicationTitle));
    setDesktopFileName(QStringLiteral("strakel"));
}

bool TStrakelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowEscapedError();
        return true;
    }
}

void TStrakelApplication::ShowEscapedError()
{
    ShowModalBox(QMessageBox::Critical, applicationName(), FromBytes(ErrorBoxText(MessageOfHandledError())),
                 activeWindow());
}

TShape::TShape(const QColor& fill, QWidget* parent)
    : QWidget(parent)
    , Fill(fill)
{
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width() - 1, height() - 1), Fill);
}

TfrmStrakel_MainForm::TfrmStrakel_MainForm(QWidget* parent)
    : QDialog(parent)
    , edPath(new QLineEdit(Text(DefaultFolder), this))
    , Label1(new QLabel(Text(FolderLabelCaption), this))
    , mPropList(new QPlainTextEdit(this))
    , Button2(new QPushButton(Text(StartCaption), this))
    , chbxSubFolders(new QCheckBox(Text(SubfoldersCaption), this))
    , Memo1(new QPlainTextEdit(this))
    , Label2(new QLabel(Text(NamesLabelCaption), this))
    , Button1(new QPushButton(Text(CloseCaption), this))
    , Shape1(new TShape(Colour(ShapeColours[0]), this))
    , Shape2(new TShape(Colour(ShapeColours[1]), this))
    , Shape3(new TShape(Colour(ShapeColours[2]), this))
{
    // A fixed frame with a close box only; the size is fixed below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(Text(WindowCaption));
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
    const std::pair<QWidget*, const char*> controlNames[] = {
        {edPath, "edPath"}, {Label1, "Label1"}, {mPropList, "mPropList"}, {Button2, "Button2"},
        {chbxSubFolders, "chbxSubFolders"}, {Memo1, "Memo1"}, {Label2, "Label2"}, {Button1, "Button1"},
        {Shape1, "Shape1"}, {Shape2, "Shape2"}, {Shape3, "Shape3"}};
    for (const auto& [control, name] : controlNames)
        control->setObjectName(QLatin1String(name));
    for (const ControlBox& box : ControlBoxes)
        findChild<QWidget*>(Text(box.Name), Qt::FindDirectChildrenOnly)
            ->setGeometry(box.Left, box.Top, box.Width, box.Height);

    Memo1->setPlainText(JoinedLines(HelpLines));
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette helpPalette = Memo1->palette();
    helpPalette.setColor(QPalette::Base, Colour(HelpMemoColour));
    Memo1->setPalette(helpPalette);
    mPropList->setPlainText(JoinedLines(SampleNames));
    for (QPlainTextEdit* memo : {Memo1, mPropList}) {
        memo->setTabChangesFocus(true);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    chbxSubFolders->setChecked(DefaultScanSubfolders);
    Button1->setDefault(true);
    for (QLabel* label : {Label1, Label2})
        label->setTextFormat(Qt::PlainText);

    setTabOrder(edPath, chbxSubFolders);
    setTabOrder(chbxSubFolders, mPropList);
    setTabOrder(mPropList, Button2);
    setTabOrder(Button2, Button1);
    setTabOrder(Button1, Memo1);
    edPath->setFocus();

    // edPath needs no rule of its own: a line edit selects its whole text
    // when the focus comes from the keyboard, and leaves Enter to the window.
    for (QWidget* control : std::initializer_list<QWidget*>{mPropList, Memo1, Button2, Button1, chbxSubFolders})
        control->installEventFilter(this);
    connect(Button2, &QPushButton::clicked, this, CatchingErrors([this] { Button2Click(Button2); }));
    connect(Button1, &QPushButton::clicked, this, CatchingErrors([this] { Button1Click(Button1); }));

    ScaleToFont();
}

strakel::TextLines TfrmStrakel_MainForm::ShownPropertyNames() const
{
    strakel::TextLines names;
    for (const QString& line : ShownLines(*mPropList))
        names.push_back(line.toLocal8Bit().toStdString());
    return names;
}

void TfrmStrakel_MainForm::ShowUserMessage(const strakel::UserMessage& message)
{
    const QMessageBox::Icon icon =
        message.Kind == strakel::MessageKind::Warning ? QMessageBox::Warning : QMessageBox::Information;
    ShowModalBox(icon, FromBytes(message.Title), FromBytes(message.Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                 this);
}

void TfrmStrakel_MainForm::Button2Click(QObject*)
{
    // The figures reach the user through the run's statistics message.
    strakel::RemoveProperties(QFile::encodeName(edPath->text()).toStdString(), chbxSubFolders->isChecked(),
                              ShownPropertyNames(),
                              [this](const strakel::UserMessage& message) { ShowUserMessage(message); });
}

void TfrmStrakel_MainForm::Button1Click(QObject*)
{
    close();
}

void TfrmStrakel_MainForm::keyPressEvent(QKeyEvent* event)
{
    // No button has the cancel role, and Enter presses the default button
    // only while Shift, Ctrl and Alt are up.
    if (event->key() == Qt::Key_Escape || (IsEnterKey(*event) && HasShiftCtrlOrAlt(*event)))
        return;
    QDialog::keyPressEvent(event);
}

bool TfrmStrakel_MainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto& key = *static_cast<QKeyEvent*>(event);
    const bool onButton = watched == Button1 || watched == Button2;
    if (IsEnterKey(key)) {
        if (watched == Memo1)
            return true;
        if (watched == mPropList && key.modifiers() & Qt::ShiftModifier) {
            // A line break of its own, not a soft break within the line,
            // so that the names list gets a new entry.
            QTextCursor cursor = mPropList->textCursor();
            cursor.insertBlock();
            mPropList->setTextCursor(cursor);
            return true;
        }
        return onButton && HasShiftCtrlOrAlt(key);
    }
    if (IsArrowKey(key) && (onButton || watched == chbxSubFolders)) {
        if (!(key.modifiers() & Qt::AltModifier))
            focusNextPrevChild(key.key() == Qt::Key_Right || key.key() == Qt::Key_Down);
        return true;
    }
    return false;
}

void TfrmStrakel_MainForm::ScaleToFont()
{
    const int textHeight = fontMetrics().size(Qt::TextSingleLine, QStringLiteral("0")).height();
    // With the design's text height the scaling leaves every edge as it is.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        control->setGeometry(ScaledRect(control->geometry(), textHeight));
    const QRect client = ScaledRect(QRect(0, 0, ClientWidth, ClientHeight), textHeight);
    setFixedSize(client.size());
    Label1->adjustSize();
    Label2->adjustSize();
    edPath->resize(edPath->width(), fontMetrics().height() + 8);
}

void TfrmStrakel_MainForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Until it is moved, the window is centred each time it is shown; the
    // move then keeps it where it is. This runs before the window is
    // mapped, so it lands in its place at once.
    if (!testAttribute(Qt::WA_Moved))
        CentreOnPrimaryScreen();
}

void TfrmStrakel_MainForm::CentreOnPrimaryScreen()
{
    // Before the window is first mapped, an X11 window manager alone knows
    // the frame it will draw, and is asked; elsewhere the frame is what the
    // window system reports (none without a window manager).
    const QMargins frame =
        RequestFrameExtents(*windowHandle(), std::chrono::milliseconds(500)).value_or(windowHandle()->frameMargins());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize window = size().grownBy(frame);
    const QPoint frameTopLeft(screen.left() + std::max(0, (screen.width() - window.width()) / 2),
                              screen.top() + std::max(0, (screen.height() - window.height()) / 2));
    setGeometry(QRect(frameTopLeft + QPoint(frame.left(), frame.top()), size()));
}
