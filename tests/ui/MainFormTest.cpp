// Drives the real window: its defaults and layout, the key rules, the names
// list as the memo shows it, and whole runs over temporary folders with the
// message boxes read and dismissed as a user would.

#include "FileSizeLimit.h"
#include "MainFormDefinition.h"
#include "MainFormKeyTable.h"
#include "Strakel_MainForm_Unit.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <sys/resource.h>

#include <clocale>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct ShownBox {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon;
    QWidget* Owner;
};

// A modal box blocks in its own event loop; this reads every box that comes
// up while it lives, lets the test act on it, and dismisses it with Escape.
class BoxReader : public QObject {
public:
    explicit BoxReader(std::function<void(const ShownBox&)> onBox = {}) : OnBox(std::move(onBox)) {
        connect(&Poll, &QTimer::timeout, this, &BoxReader::ReadShownBox);
        Poll.start(5);
    }

    std::vector<ShownBox> Boxes;

private:
    void ReadShownBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible()) return;
        Boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->parentWidget()});
        if (OnBox) OnBox(Boxes.back());
        QTest::keyClick(box, Qt::Key_Escape);
    }

    std::function<void(const ShownBox&)> OnBox;
    QTimer Poll;
};

using namespace strakel::testing;

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString StatisticsText(int found, int changed, int errors) {
    return QStringLiteral("Total files found: %1\nProperties were removed from: %2\nError files: %3")
        .arg(found)
        .arg(changed)
        .arg(errors);
}

// A form file with one line to remove for the name "Left".
const QByteArray SmallForm = "object Form1: TForm1\r\n  Left = 10\r\n  Caption = 'Main'\r\nend\r\n";

QWidget* Control(const TfrmStrakel_MainForm& form, const QString& name) { return form.findChild<QWidget*>(name); }

QString FocusName() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

QString FromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The height of one line of the window's text, which the layout scales by.
int TextHeight(const QWidget& window) {
    return window.fontMetrics().size(Qt::TextSingleLine, QStringLiteral("0")).height();
}

QString EffectName(KeyEffect effect) {
    switch (effect) {
    case KeyEffect::Nothing: return QString();
    case KeyEffect::PressesClose: return QStringLiteral("PressesClose");
    case KeyEffect::PressesStart: return QStringLiteral("PressesStart");
    case KeyEffect::TogglesCheckBox: return QStringLiteral("TogglesCheckBox");
    case KeyEffect::TypesBlank: return QStringLiteral("TypesBlank");
    case KeyEffect::TypesLetter: return QStringLiteral("TypesLetter");
    case KeyEffect::StartsNewLine: return QStringLiteral("StartsNewLine");
    }
    return QStringLiteral("?");
}

Qt::Key QtKeyOf(TestKey key, HeldKeys held) {
    switch (key) {
    case TestKey::Enter: return Qt::Key_Return;
    case TestKey::KeypadEnter: return Qt::Key_Enter;
    case TestKey::Space: return Qt::Key_Space;
    case TestKey::Escape: return Qt::Key_Escape;
    // Shift+Tab comes from the keyboard as Backtab.
    case TestKey::Tab: return held.Shift ? Qt::Key_Backtab : Qt::Key_Tab;
    case TestKey::Left: return Qt::Key_Left;
    case TestKey::Up: return Qt::Key_Up;
    case TestKey::Right: return Qt::Key_Right;
    case TestKey::Down: return Qt::Key_Down;
    case TestKey::LetterA: return Qt::Key_A;
    }
    return Qt::Key_unknown;
}

Qt::KeyboardModifiers QtModifiersOf(TestKey key, HeldKeys held) {
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ShiftModifier, held.Shift);
    modifiers.setFlag(Qt::ControlModifier, held.Ctrl);
    modifiers.setFlag(Qt::AltModifier, held.Alt);
    modifiers.setFlag(Qt::KeypadModifier, key == TestKey::KeypadEnter);
    return modifiers;
}

// Sends a key as the keyboard would: to the widget that has the focus.
void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}

}  // namespace

Q_DECLARE_METATYPE(strakel::testing::KeyRow)

class MainFormTest : public QObject {
    Q_OBJECT

private:
    // Each test gets a fresh window, shown and active, as after start-up.
    std::unique_ptr<TfrmStrakel_MainForm> Form;
    // A non-ASCII folder name checks that paths travel as the file system's bytes.
    std::unique_ptr<QTemporaryDir> Folder;

    void ClickStartAndExpect(const std::vector<std::pair<QString, QString>>& titlesAndTexts, BoxReader& reader) {
        QTest::mouseClick(Form->Button2, Qt::LeftButton);
        QCOMPARE(reader.Boxes.size(), titlesAndTexts.size());
        for (std::size_t i = 0; i < titlesAndTexts.size(); ++i) {
            QCOMPARE(reader.Boxes[i].Title, titlesAndTexts[i].first);
            QCOMPARE(reader.Boxes[i].Text, titlesAndTexts[i].second);
        }
    }

private slots:
    void init() {
        Folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/strakel-ü-XXXXXX"));
        QVERIFY(Folder->isValid());
        Form = std::make_unique<TfrmStrakel_MainForm>();
        Form->show();
        // Without a window manager nobody else hands the window the focus.
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
    }
    void cleanup() {
        Form.reset();
        Folder.reset();
    }

    void opensWithItsDefaults() {
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Strakel"));
        QCOMPARE(Form->windowTitle(), QStringLiteral("Delphi DFM Property remover"));
        QCOMPARE(Form->edPath->text(), QStringLiteral("c:\\my project"));
        QCOMPARE(Form->edPath->selectedText(), Form->edPath->text());
        QCOMPARE(FocusName(), QStringLiteral("edPath"));
        QVERIFY(Form->chbxSubFolders->isChecked());
        QVERIFY(!Form->chbxSubFolders->isTristate());
        QCOMPARE(Form->mPropList->toPlainText(), QStringLiteral("PropertyName1\nPropertyName2\n...\nPropertyNameN"));
        QCOMPARE(Form->Label1->text(), QStringLiteral("Folder:"));
        QCOMPARE(Form->Label2->text(), QStringLiteral("Names of properties to be removed:"));
        QCOMPARE(Form->chbxSubFolders->text(), QStringLiteral("Scan subdirectories"));
        QCOMPARE(Form->Button2->text(), QStringLiteral("Start"));
        QCOMPARE(Form->Button1->text(), QStringLiteral("Close"));
        QVERIFY(Form->Button1->isDefault());
        QVERIFY(!Form->Button2->isDefault());

        const QStringList help = Form->Memo1->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(help.size(), 13);
        QCOMPARE(help[0],
                 QStringLiteral("Some times you need to delete one or more properties from Delphi DFM files."));
        QCOMPARE(help[7], QStringLiteral("For every changed file utility will create backup copy in the same folder."));
        for (int empty : {2, 6, 8}) QVERIFY(help[empty].isEmpty());
        QVERIFY(!help[9].isEmpty() && !help[10].isEmpty());
        QCOMPARE(help[11], QStringLiteral(" "));
        QCOMPARE(help[12], QStringLiteral(" "));
        QVERIFY(Form->Memo1->isReadOnly());
        QCOMPARE(Form->Memo1->palette().color(QPalette::Base), QColor(230, 228, 204));

        // A fixed frame: no resizing, no minimise or maximise box.
        QCOMPARE(Form->minimumSize(), Form->maximumSize());
        QVERIFY(!(Form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(Form->windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(QFontInfo(Form->font()).pointSize(), 8);
        const QStringList fonts = {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                                   QStringLiteral("DejaVu Sans Condensed")};
        QVERIFY2(fonts.contains(QFontInfo(Form->font()).family()), qPrintable(QFontInfo(Form->font()).family()));
    }

    // The title bar shows the caption; the task bar entry belongs to the
    // application and reads its title. X11 task bars label an entry by the
    // window's icon name.
    void taskBarEntryReadsTheApplicationTitle() {
        QCOMPARE(Form->windowIconText(), QStringLiteral("Strakel"));
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(Form->winId()),
                                              QStringLiteral("_NET_WM_ICON_NAME"), QStringLiteral("_NET_WM_NAME")});
        QVERIFY(xprop.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(xprop.readAllStandardOutput()),
                 QStringLiteral("_NET_WM_ICON_NAME(UTF8_STRING) = \"Strakel\"\n"
                                "_NET_WM_NAME(UTF8_STRING) = \"Delphi DFM Property remover\"\n"));
    }

    void controlsSitAsDesigned_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        for (const DesignBox& box : MainFormDesignBoxes)
            QTest::newRow(box.Name.data()) << FromView(box.Name) << QRect(box.Left, box.Top, box.Width, box.Height);
    }
    void controlsSitAsDesigned() {
        if (TextHeight(*Form) != 13) QSKIP("the layout is drawn for a text height of 13 pixels");
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        QCOMPARE(Form->size(), QSize(DesignClientWidth, DesignClientHeight));
        // The labels take the size of their text, in whatever font stands
        // in for the design's.
        if (control.startsWith(QStringLiteral("Label")))
            QCOMPARE(Control(*Form, control)->pos(), geometry.topLeft());
        else
            QCOMPARE(Control(*Form, control)->geometry(), geometry);
    }

    void shapesFormWhiteRedWhiteBlock() {
        const QImage image = Form->grab().toImage();
        const QColor white(255, 255, 255);
        const QColor red(255, 0, 0);
        for (int x : {416, 435, 455}) {
            QCOMPARE(image.pixelColor(x, 312), white);
            QCOMPARE(image.pixelColor(x, 319), white);
            QCOMPARE(image.pixelColor(x, 320), red);
            QCOMPARE(image.pixelColor(x, 327), red);
            QCOMPARE(image.pixelColor(x, 328), white);
            QCOMPARE(image.pixelColor(x, 335), white);
        }
        // The last column and row of each shape's box stay background.
        QCOMPARE(image.pixelColor(456, 320), Form->palette().color(QPalette::Window));
        QCOMPARE(image.pixelColor(430, 336), Form->palette().color(QPalette::Window));
    }

    // Runs on the screen that the platform reports: the default one, a
    // small, dense one, and real X servers at 96, 120 and 144 pixels per
    // inch with and without a window manager (see CMakeLists.txt).
    void centredAndScaledOnThisScreen() {
        // The layout is in device pixels: the toolkit scales nothing on top.
        QCOMPARE(Form->devicePixelRatio(), 1.0);
        const int dotsPerInch = qRound(Form->screen()->logicalDotsPerInchY());
        // 8 points in whole pixels, as the system sizes the font.
        const std::map<int, int> pixelSizes = {{96, 11}, {120, 13}, {144, 16}};
        QVERIFY(pixelSizes.count(dotsPerInch) == 1);
        QCOMPARE(Form->font().pixelSize(), pixelSizes.at(dotsPerInch));

        const int textHeight = Form->fontMetrics().size(Qt::TextSingleLine, QStringLiteral("0")).height();
        // The stand-ins' "0" is 13, 15 and 18 pixels high at these densities
        // in Liberation Sans, and 13, 16 and 19 in DejaVu Sans Condensed.
        const std::map<QString, std::map<int, QSize>> clientSizes = {
            {QStringLiteral("Liberation Sans"), {{96, {464, 343}}, {120, {535, 396}}, {144, {642, 475}}}},
            {QStringLiteral("DejaVu Sans Condensed"), {{96, {464, 343}}, {120, {571, 422}}, {144, {678, 501}}}}};
        const auto sizes = clientSizes.find(QFontInfo(Form->font()).family());
        if (sizes != clientSizes.end()) QCOMPARE(Form->size(), sizes->second.at(dotsPerInch));
        const auto scaled = [textHeight](int edge) { return qRound(edge * textHeight / 13.0); };
        QCOMPARE(Form->size(), QSize(scaled(464), scaled(343)));
        // Every edge of every control but the labels, which take the size
        // of their text, and the edit box's bottom, which follows its font:
        // one line of text and 8 pixels.
        for (const DesignBox& box : MainFormDesignBoxes) {
            QWidget* control = Control(*Form, FromView(box.Name));
            if (control == Form->Label1 || control == Form->Label2) continue;
            const QRect expected(QPoint(scaled(box.Left), scaled(box.Top)),
                                 QPoint(scaled(box.Left + box.Width) - 1, control == Form->edPath
                                                                              ? scaled(box.Top) + textHeight + 8 - 1
                                                                              : scaled(box.Top + box.Height) - 1));
            QVERIFY2(control->geometry() == expected, qPrintable(control->objectName()));
        }
        if (dotsPerInch > 96) QVERIFY(textHeight > 13);

        // The whole window is centred, its frame counted. On X11 the frame
        // is the window manager's; without one there is none.
        QWindow& window = *Form->windowHandle();
        const QString windowManager = qEnvironmentVariable("STRAKEL_TEST_WINDOW_MANAGER");
        if (windowManager == QStringLiteral("none"))
            QCOMPARE(window.frameMargins(), QMargins());
        else if (!windowManager.isEmpty())
            QTRY_VERIFY(!window.frameMargins().isNull());
        const QMargins frame = window.frameMargins();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QSize whole = Form->size().grownBy(frame);
        const QPoint wholeTopLeft = screen.topLeft() + QPoint(std::max(0, (screen.width() - whole.width()) / 2),
                                                              std::max(0, (screen.height() - whole.height()) / 2));
        QTRY_COMPARE(Form->geometry().topLeft(), wholeTopLeft + QPoint(frame.left(), frame.top()));
        QCOMPARE(Form->frameGeometry().topLeft(), wholeTopLeft);
    }

    // The first eleven help lines were written to fit Memo1 line by line.
    void firstElevenHelpLinesShowOnOneLineEach() {
        const QPlainTextEdit& memo = *Form->Memo1;
        auto* layout = qobject_cast<QPlainTextDocumentLayout*>(memo.document()->documentLayout());
        QTextBlock block = memo.document()->begin();
        for (int line = 1; line <= 11; ++line, block = block.next()) {
            QVERIFY(block.isValid());
            layout->ensureBlockLayout(block);
            QVERIFY2(block.layout()->lineCount() == 1, qPrintable(QStringLiteral("help line %1 wraps").arg(line)));
            QTextCursor end(block);
            end.movePosition(QTextCursor::EndOfBlock);
            const QRect shown = memo.cursorRect(end);
            QVERIFY2(shown.top() >= 0 && shown.bottom() < memo.viewport()->height(),
                     qPrintable(QStringLiteral("help line %1 is not wholly in view").arg(line)));
        }
    }

    void tabCyclesThroughTheTabOrder() {
        const QStringList order = {QStringLiteral("edPath"),    QStringLiteral("chbxSubFolders"),
                                   QStringLiteral("mPropList"), QStringLiteral("Button2"),
                                   QStringLiteral("Button1"),   QStringLiteral("Memo1")};
        for (int step = 1; step <= order.size(); ++step) {
            PressKey(Qt::Key_Tab);
            QCOMPARE(FocusName(), order[step % order.size()]);
        }
        for (int step = order.size() - 1; step >= 0; --step) {
            PressKey(Qt::Key_Tab, Qt::ShiftModifier);
            QCOMPARE(FocusName(), order[step]);
        }
        QVERIFY(!Form->mPropList->toPlainText().contains(QLatin1Char('\t')));
        QVERIFY(!Form->Memo1->toPlainText().contains(QLatin1Char('\t')));
    }

    // The design's key table, shared with the Win32 window's tests.
    void keys_data() {
        QTest::addColumn<KeyRow>("row");
        for (const KeyRow& row : MainFormKeyRows()) QTest::newRow(KeyRowName(row).c_str()) << row;
    }
    void keys() {
        QFETCH(KeyRow, row);
        // Start, if pressed, meets a missing folder and says so in a box.
        Form->edPath->setText(Folder->filePath(QStringLiteral("missing")));
        const auto counted = [this](QChar character) {
            return Form->edPath->text().count(character) + Form->mPropList->toPlainText().count(character);
        };
        const qsizetype blanksBefore = counted(QLatin1Char(' '));
        const qsizetype lettersBefore = counted(QLatin1Char('a'));
        const int linesBefore = Form->mPropList->document()->blockCount();
        const bool checkedBefore = Form->chbxSubFolders->isChecked();
        const QString help = Form->Memo1->toPlainText();
        Control(*Form, FromView(row.Focus))->setFocus(Qt::TabFocusReason);
        BoxReader reader;
        PressKey(QtKeyOf(row.Key, row.Held), QtModifiersOf(row.Key, row.Held));

        QStringList seen;
        if (!Form->isVisible()) seen.append(QStringLiteral("PressesClose"));
        if (!reader.Boxes.empty()) {
            seen.append(QStringLiteral("PressesStart"));
            QCOMPARE(reader.Boxes.size(), 1u);
            QCOMPARE(reader.Boxes[0].Title, QStringLiteral("Warning"));
            QCOMPARE(reader.Boxes[0].Text, QStringLiteral("Invalid path specified. Can not process."));
            QCOMPARE(reader.Boxes[0].Icon, QMessageBox::Warning);
            QCOMPARE(reader.Boxes[0].Owner, Form.get());
        }
        if (Form->chbxSubFolders->isChecked() != checkedBefore) seen.append(QStringLiteral("TogglesCheckBox"));
        // Typing into the selected folder text replaces it.
        if (counted(QLatin1Char(' ')) > blanksBefore || Form->edPath->text() == QStringLiteral(" "))
            seen.append(QStringLiteral("TypesBlank"));
        if (counted(QLatin1Char('a')) > lettersBefore || Form->edPath->text() == QStringLiteral("a"))
            seen.append(QStringLiteral("TypesLetter"));
        if (Form->mPropList->document()->blockCount() > linesBefore) seen.append(QStringLiteral("StartsNewLine"));
        QCOMPARE(seen.join(QLatin1Char(' ')), EffectName(row.Effect));
        if (Form->isVisible()) QTRY_COMPARE(FocusName(), FromView(row.FocusAfter.empty() ? row.Focus : row.FocusAfter));
        QVERIFY(!Form->mPropList->toPlainText().contains(QLatin1Char('\t')));
        QCOMPARE(Form->Memo1->toPlainText(), help);
    }

    void defaultFrameFollowsStart() {
        Form->Button2->setFocus(Qt::TabFocusReason);
        QVERIFY(Form->Button2->isDefault());
        QVERIFY(!Form->Button1->isDefault());
        PressKey(Qt::Key_Tab);
        QVERIFY(Form->Button1->isDefault());
        QVERIFY(!Form->Button2->isDefault());
        Form->chbxSubFolders->setFocus(Qt::TabFocusReason);
        QVERIFY(Form->Button1->isDefault());
    }

    void edPathSelectsAllFromTheKeyboardOnly() {
        Form->Button1->setFocus(Qt::TabFocusReason);
        PressKey(Qt::Key_Tab);
        PressKey(Qt::Key_Tab);
        QCOMPARE(FocusName(), QStringLiteral("edPath"));
        QCOMPARE(Form->edPath->selectedText(), Form->edPath->text());

        Form->Button1->setFocus(Qt::TabFocusReason);
        QTest::mouseClick(Form->edPath, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        QCOMPARE(FocusName(), QStringLiteral("edPath"));
        QVERIFY(!Form->edPath->hasSelectedText());
    }

    void namesAreTheLinesAsShown_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::newRow("empty memo") << QString() << QList<QByteArray>{};
        QTest::newRow("one line") << QStringLiteral("Left") << QList<QByteArray>{"Left"};
        QTest::newRow("last line break is no entry")
            << QStringLiteral("Left\nTop\n") << QList<QByteArray>{"Left", "Top"};
        QTest::newRow("blank lines are kept")
            << QStringLiteral("Left\n\n  \nTop") << QList<QByteArray>{"Left", "", "  ", "Top"};
        QTest::newRow("lone line break") << QStringLiteral("\n") << QList<QByteArray>{""};
        QTest::newRow("blanks around a name") << QStringLiteral(" Left ") << QList<QByteArray>{" Left "};
        QList<QByteArray> many;
        for (int i = 1; i <= 40; ++i) many.append("Name" + QByteArray::number(i));
        QTest::newRow("more lines than the memo shows") << QString::fromLatin1(many.join('\n')) << many;
        QTest::newRow("user's code page") << QStringLiteral("Größe")
                                          << QList<QByteArray>{
                                                 "Gr\xc3\xb6\xc3\x9f"
                                                 "e"};
    }
    void namesAreTheLinesAsShown() {
        QFETCH(QString, typed);
        QFETCH(QList<QByteArray>, names);
        Form->mPropList->setPlainText(typed);
        strakel::TextLines expected;
        for (const QByteArray& name : names) expected.push_back(name.toStdString());
        QCOMPARE(Form->ShownPropertyNames(), expected);
    }

    void wrappedLineBecomesOneNamePerShownLine_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("words") << QStringLiteral("ExplicitLeft ExplicitTop ").repeated(12);
        QTest::newRow("one long word") << QStringLiteral("PropertyName").repeated(20);
    }
    void wrappedLineBecomesOneNamePerShownLine() {
        QFETCH(QString, typed);
        Form->mPropList->setPlainText(QStringLiteral("Left\n") + typed + QStringLiteral("\nTop"));
        const strakel::TextLines names = Form->ShownPropertyNames();
        QVERIFY2(names.size() > 3, "the long line must wrap");
        QCOMPARE(names.front(), std::string("Left"));
        QCOMPARE(names.back(), std::string("Top"));
        QString joined;
        const int memoWidth = Form->mPropList->viewport()->width();
        for (std::size_t i = 1; i + 1 < names.size(); ++i) {
            const QString piece = QString::fromStdString(names[i]);
            QVERIFY(Form->fontMetrics().horizontalAdvance(piece.trimmed()) <= memoWidth);
            joined += piece;
        }
        QCOMPARE(joined, typed);
    }

    void runShowsWarningsAndStatistics() {
        const QString sub = Folder->filePath(QStringLiteral("sub"));
        QVERIFY(QDir().mkdir(sub));
        const QByteArray listForm =
            "object F: TForm\r\n  Left = 1\r\n  Items.Strings = (\r\n    'a'\r\n    'b')\r\n"
            "  Top = 2\r\nend\r\n";
        const QByteArray lfForm = "object G: TForm\n  Left = 3\nend\n";
        WriteFile(Folder->filePath(QStringLiteral("A.DFM")), listForm);
        WriteFile(sub + QStringLiteral("/B.DFM"), lfForm);
        WriteFile(sub + QStringLiteral("/B.BAK"), "an earlier backup");
        WriteFile(sub + QStringLiteral("/C.DFM"), "object H: TForm\r\nend\r\n");

        Form->edPath->setText(Folder->path());
        Form->mPropList->setPlainText(QStringLiteral("left\nStrings\n"));
        BoxReader reader;
        ClickStartAndExpect({{QStringLiteral("Warning"), QStringLiteral("Can not create back up copy for file: ") +
                                                             sub + QStringLiteral("/B.DFM\nFile is not processed.")},
                             {QStringLiteral("Statistics"), StatisticsText(3, 1, 1)}},
                            reader);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(reader.Boxes[0].Icon, QMessageBox::Warning);
        QCOMPARE(reader.Boxes[1].Icon, QMessageBox::Information);
        QCOMPARE(reader.Boxes[1].Owner, Form.get());
        QCOMPARE(ReadFile(Folder->filePath(QStringLiteral("A.DFM"))),
                 QByteArray("object F: TForm\r\n  Top = 2\r\nend\r\n"));
        QCOMPARE(ReadFile(Folder->filePath(QStringLiteral("A.BAK"))), listForm);
        QCOMPARE(ReadFile(sub + QStringLiteral("/B.DFM")), lfForm);
        QCOMPARE(ReadFile(sub + QStringLiteral("/B.BAK")), QByteArray("an earlier backup"));
        QTRY_COMPARE(FocusName(), QStringLiteral("Button2"));
        QVERIFY(Form->isVisible());
    }

    void runWithoutNamesStillCounts() {
        WriteFile(Folder->filePath(QStringLiteral("A.DFM")), SmallForm);
        Form->edPath->setText(Folder->path());
        Form->mPropList->clear();
        BoxReader reader;
        ClickStartAndExpect({{QStringLiteral("Statistics"), StatisticsText(1, 0, 0)}}, reader);
        QCOMPARE(ReadFile(Folder->filePath(QStringLiteral("A.DFM"))), SmallForm);
    }

    void errorBoxText_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("letter") << QByteArray("Stream write error") << QByteArray("Stream write error.");
        QTest::newRow("path") << QByteArray("Cannot open file /x/a.DFM") << QByteArray("Cannot open file /x/a.DFM.");
        QTest::newRow("digit") << QByteArray("error 5") << QByteArray("error 5.");
        QTest::newRow("colon") << QByteArray("failed:") << QByteArray("failed:.");
        QTest::newRow("question") << QByteArray("why?") << QByteArray("why?.");
        QTest::newRow("slash, above '.'") << QByteArray("/x/") << QByteArray("/x/.");
        QTest::newRow("multi-byte last character") << QByteArray("/x/\xc3\xa4") << QByteArray("/x/\xc3\xa4.");
        QTest::newRow("period") << QByteArray("Done.") << QByteArray("Done.");
        QTest::newRow("blank") << QByteArray("Done ") << QByteArray("Done ");
        QTest::newRow("exclamation") << QByteArray("Done!") << QByteArray("Done!");
        QTest::newRow("parenthesis") << QByteArray("(x)") << QByteArray("(x)");
        QTest::newRow("comma") << QByteArray("a,") << QByteArray("a,");
        QTest::newRow("hyphen") << QByteArray("a-") << QByteArray("a-");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void errorBoxText() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, shown);
        QCOMPARE(strakel::ui::ErrorBoxText(message.toStdString()), shown.toStdString());
    }

    void errorBoxShowsTheEscapedError_data() {
        QTest::addColumn<std::function<void()>>("raise");
        QTest::addColumn<QString>("shown");
        QTest::newRow("memory exhausted")
            << std::function<void()>([] { throw std::bad_alloc(); }) << QStringLiteral("Out of memory.");
        QTest::newRow("run-ending error") << std::function<void()>([] {
            throw strakel::RemovalError(strakel::RemovalErrorKind::CreateFile, "/x/\xc3\xa4.DFM");
        }) << QStringLiteral("Cannot create file /x/ä.DFM.");
    }
    void errorBoxShowsTheEscapedError() {
        QFETCH(std::function<void()>, raise);
        QFETCH(QString, shown);
        BoxReader reader;
        try {
            raise();
        } catch (...) {
            TStrakelApplication::ShowEscapedError();
        }
        QCOMPARE(reader.Boxes.size(), 1u);
        QCOMPARE(reader.Boxes[0].Title, QStringLiteral("Strakel"));
        QCOMPARE(reader.Boxes[0].Text, shown);
        QCOMPARE(reader.Boxes[0].Icon, QMessageBox::Critical);
    }

    void writeErrorEndsRunAndWindowStaysUsable() {
        const QString form = Folder->filePath(QStringLiteral("A.DFM"));
        WriteFile(form, SmallForm);
        Form->edPath->setText(Folder->path());
        Form->mPropList->setPlainText(QStringLiteral("Left"));
        BoxReader reader;
        {
            FileSizeLimit tiny(8);
            ClickStartAndExpect({{QStringLiteral("Strakel"), QStringLiteral("Stream write error.")}}, reader);
        }
        if (QTest::currentTestFailed()) return;
        QCOMPARE(reader.Boxes[0].Icon, QMessageBox::Critical);
        QCOMPARE(reader.Boxes[0].Owner, Form.get());
        QVERIFY(Form->isVisible());
        QTRY_COMPARE(FocusName(), QStringLiteral("Button2"));

        reader.Boxes.clear();
        ClickStartAndExpect({{QStringLiteral("Statistics"), StatisticsText(1, 1, 0)}}, reader);
    }

    void openErrorEndsRunAndSecondRunWorks() {
        // Both files have a taken backup name; while the first warning is
        // shown, the other file disappears, so the run cannot open it.
        for (const char* name : {"A", "B"}) {
            WriteFile(Folder->filePath(QLatin1String(name) + QStringLiteral(".DFM")), SmallForm);
            WriteFile(Folder->filePath(QLatin1String(name) + QStringLiteral(".BAK")), "backup");
        }
        QString vanished;
        BoxReader reader([&](const ShownBox& box) {
            if (!vanished.isEmpty()) return;
            vanished = Folder->filePath(box.Text.contains(QStringLiteral("A.DFM")) ? QStringLiteral("B.DFM")
                                                                                   : QStringLiteral("A.DFM"));
            QFile::remove(vanished);
        });
        Form->edPath->setText(Folder->path());
        Form->mPropList->setPlainText(QStringLiteral("Left"));
        QTest::mouseClick(Form->Button2, Qt::LeftButton);
        QCOMPARE(reader.Boxes.size(), 2u);
        QCOMPARE(reader.Boxes[1].Title, QStringLiteral("Strakel"));
        QCOMPARE(reader.Boxes[1].Text, QStringLiteral("Cannot open file ") + vanished + QStringLiteral("."));
        QCOMPARE(reader.Boxes[1].Icon, QMessageBox::Critical);

        reader.Boxes.clear();
        QTest::mouseClick(Form->Button2, Qt::LeftButton);
        QCOMPARE(reader.Boxes.size(), 2u);
        QCOMPARE(reader.Boxes[0].Title, QStringLiteral("Warning"));
        QCOMPARE(reader.Boxes[1].Text, StatisticsText(1, 0, 1));
    }

    void closeEndsTheEventLoop() {
        QTimer::singleShot(0, Form->Button1, [this] { QTest::mouseClick(Form->Button1, Qt::LeftButton); });
        QApplication::setQuitOnLastWindowClosed(true);
        const int status = QApplication::exec();
        QApplication::setQuitOnLastWindowClosed(false);
        QCOMPARE(status, 0);
        QVERIFY(!Form->isVisible());
    }

    void withoutDisplaySaysSoInOneLine_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::newRow("nothing set") << QString() << QString();
        QTest::newRow("display unreachable") << QStringLiteral("DISPLAY") << QStringLiteral(":4711");
        QTest::newRow("platform without its display") << QStringLiteral("QT_QPA_PLATFORM") << QStringLiteral("xcb");
    }
    void withoutDisplaySaysSoInOneLine() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* unset : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(unset));
        if (!variable.isEmpty()) environment.insert(variable, value);
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(STRAKEL_PROGRAM), {});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(program.exitCode() != 0);
        const QByteArray error = program.readAllStandardError();
        QVERIFY2(error.startsWith("strakel: ") && error.count('\n') == 1, error.constData());
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }
};

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    TStrakelApplication application(argc, argv);
    // Closing a test's window must not end the test run.
    QApplication::setQuitOnLastWindowClosed(false);
    MainFormTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MainFormTest.moc"
