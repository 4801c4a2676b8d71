/*
 * Drives the real main window through Qt Test with simulated clicks, keys, pastes and menu events,
 * then compares what its widgets show with the design tables and with literal texts. Tests that
 * need the window build a FakeDesktop first and a TForm1 on its services second, so the desktop
 * outlives the form; the desktop supplies prepared answers and records the notices, folder prompts
 * and addresses the form sends out. The notice box and the folder chooser are also built on their
 * own, without the form. The clipboard, the tooltip and loaded translations belong to the whole
 * process and outlast a single test.
 */
#include "window/qt/tform1.h"

#include <sys/time.h>

#include <QAbstractProxyModel>
#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <map>

#include "window/maker_info.h"
#include "window/qt/fake_services.h"
#include "window/qt/link_label.h"
#include "window/qt/window_services.h"
#include "window/window_layout.h"

namespace droprate::window::qt {

// Qt Test runs the private slots in the order they are declared, while the plain private functions
// are helpers. A slot whose name ends in _data fills the table for the slot of the same name
// without it. A failed QVERIFY or QCOMPARE returns from the function it stands in, so later lines
// of a slot may rely on the checks before them; inside a lambda it would leave just the lambda.
class TForm1Test : public QObject {
  Q_OBJECT

 private:
  // Tries one widget family after another, since Qt has no common text accessor for them. A
  // progress bar or list box falls through to an empty string, which compares equal to an empty
  // design text. Inside this class the name hides window::TextOf, so calls to that one must stay
  // qualified.
  QString TextOf(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    return {};
  }

  // Row texts from top to bottom, so comparing the result checks the order as well as the names.
  QStringList Items(const TForm1& form) {
    QStringList items;
    for (int i = 0; i < form.ListBox1->count(); ++i) items << form.ListBox1->item(i)->text();
    return items;
  }

 private slots:
  // Each control the window made is the one the design describes.
  void controls() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    // The meta-object reports the exact run-time class with its namespace, so even a subclass of
    // the expected widget fails. A control kind missing from this map makes at() throw: a new kind
    // needs an entry here.
    const std::map<window::ControlKind, const char*> classes = {
        {window::ControlKind::Label, "QLabel"},
        {window::ControlKind::Link, "droprate::window::qt::LinkLabel"},
        {window::ControlKind::Edit, "QLineEdit"},
        {window::ControlKind::Button, "QPushButton"},
        {window::ControlKind::FolderButton, "QToolButton"},
        {window::ControlKind::GroupBox, "QGroupBox"},
        {window::ControlKind::ProgressBar, "QProgressBar"},
        {window::ControlKind::ListBox, "QListWidget"}};
    int made = 0;
    for (const window::ControlSpec& control : window::Controls()) {
      const QString name = QString::fromUtf8(control.name);
      // Searches the form's whole subtree by object name and gives null when nothing matches,
      // hence the check before the widget is dereferenced.
      auto* widget = form.findChild<QWidget*>(name);
      QVERIFY2(widget, qPrintable(name));
      QCOMPARE(widget->metaObject()->className(), classes.at(control.kind));
      // A control with no parent in the design sits directly in the client area. Its geometry
      // below is relative to that parent, so the wrong parent would also give the bounds another
      // meaning.
      QCOMPARE(widget->parentWidget()->objectName(),
               control.parent.empty() ? QString("ClientArea") : QString::fromUtf8(control.parent));
      const window::Bounds& bounds = control.bounds;
      QCOMPARE(widget->geometry(), QRect(bounds.left, bounds.top, bounds.width, bounds.height));
      // Edit6 starts with the default folder instead of a text from the design.
      QCOMPARE(TextOf(widget), name == "Edit6" ? TForm1::DefaultFolder()
                                               : QString::fromStdString(window::TextOf(control)));
      if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QVERIFY(!bar->isTextVisible());
      }
      // Counts the controls found, to compare with the number of widgets whose object names follow
      // the design's pattern. The optional s in that pattern lets Button1s be counted; a leftover
      // Label or Edit would make the two numbers differ.
      ++made;
    }
    // Nothing more than the design: the menu bar and the client area aside.
    QCOMPARE(form.ClientArea
                 ->findChildren<QWidget*>(
                     QRegularExpression("^(Label|Edit|Button|GroupBox|ProgressBar|ListBox)\\d+s?$"))
                 .size(),
             made);
  }

  // On a dense screen, or one too small for it, the design is laid out
  // again at a scale: every bound, the font, the folder picture and the rows.
  void scaledLayout() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    QCOMPARE(form.scale(), 1.0);  // the test's screen is large enough
    // Going from one scale straight to the next shows that sizes come from the design and do not
    // build up: after 1.5, a form that multiplied its current bounds by 0.8 would end at 1.2 times
    // the design. Ending on 1.0 checks the way back.
    for (const double scale : {1.5, 0.8, 1.0}) {
      form.SetScale(scale);
      for (const window::ControlSpec& control : window::Controls()) {
        const window::Bounds bounds = window::Scaled(control.bounds, scale);
        QCOMPARE(form.findChild<QWidget*>(QString::fromUtf8(control.name))->geometry(),
                 QRect(bounds.left, bounds.top, bounds.width, bounds.height));
      }
      QCOMPARE(form.font().pixelSize(), window::Scaled(window::kFontPixels, scale));
      // Checked apart from the form's font because Label9 differs from it in style (it is
      // underlined), and a size set on a child's own font does not follow its parent.
      QCOMPARE(form.Label9->font().pixelSize(), window::Scaled(window::kFontPixels, scale));
      QCOMPARE(form.Button1s->iconSize().width(), window::Scaled(16, scale));
      // Drawn for those pixels, not a 16-pixel picture stretched.
      QCOMPARE(form.Button1s->icon().availableSizes().value(0),
               QSize(window::Scaled(16, scale), window::Scaled(16, scale)));
      QCOMPARE(form.ClientArea->size(), QSize(window::Scaled(window::kClientWidth, scale),
                                              window::Scaled(window::kClientHeight, scale)));
      // The row height can be measured just on an existing item; the list is cleared again below
      // so that the next scale measures a fresh row 0.
      form.ListBox1->addItem("鸡");
      QCOMPARE(form.ListBox1->visualItemRect(form.ListBox1->item(0)).height(),
               window::Scaled(window::kListItemHeight, scale));
      form.ListBox1->clear();
    }
  }

  // The window's fixed properties: caption, size, menus, font, frame buttons and selection mode,
  // as they stand before the user does anything.
  void windowSettings() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    QCOMPARE(form.windowTitle(), QString::fromStdString(window::Caption()));
    // The line above compares with the same function the design offers, so a changed caption would
    // pass there; this literal start would not.
    QVERIFY(form.windowTitle().startsWith("爆率调整工具(内部使用)-V2.0  Velmora "));
    // The designed client area below the menu bar, which the window grows by.
    const QSize client(window::kClientWidth, window::kClientHeight);
    QCOMPARE(form.ClientArea->size(), client);
    QCOMPARE(form.ClientArea->y(), form.MainMenu1->height());
    QCOMPARE(form.size(), client + QSize(0, form.MainMenu1->height()));
    QCOMPARE(form.MainMenu1->actions(),
             (QList<QAction*>{form.N2->menuAction(), form.N6->menuAction()}));
    QCOMPARE(form.N6->title(), QString::fromUtf8(window::kViewMenu.text));
    QCOMPARE(form.N6->actions(), QList<QAction*>{form.N7});
    QCOMPARE(form.N7->text(), QString::fromUtf8(window::kFindItem.text));
    const auto text = [](const window::MenuItemSpec& item) { return QString::fromUtf8(item.text); };
    QCOMPARE(form.N2->title(), text(window::kEditMenu));
    const QList<QAction*> items = form.N2->actions();
    // Comes before the indexing below, which must not run past the end of a shorter list.
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0], form.N3);
    QCOMPARE(items[1], form.N4);
    QVERIFY(items[2]->isSeparator());
    QCOMPARE(items[3], form.N5);
    QCOMPARE(form.N3->text(), text(window::kUndoItem));
    QCOMPARE(form.N4->text(), text(window::kHistoryItem));
    QCOMPARE(form.N5->text(), text(window::kPreviewItem));
    QVERIFY(form.N5->isCheckable());
    QVERIFY(!form.N5->isChecked());  // not remembered: every run starts without it
    for (QAction* item : {form.N3, form.N4, form.N5}) QVERIFY(item->shortcut().isEmpty());
    QCOMPARE(form.font().pixelSize(), window::kFontPixels);
    QCOMPARE(form.font().families().front(), QString::fromUtf8(window::kFontFamily));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.PopupMenu1->actions(), QList<QAction*>{form.N1});
    QCOMPARE(form.N1->text(), text(window::kDeleteMonsterItem));
    QCOMPARE(form.N1->objectName(), QString("N1"));
    QVERIFY(form.Button1s->autoRaise());
    QVERIFY(!form.Button1s->icon().isNull());
    QCOMPARE(form.ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
  }

  // Tab goes round the controls the design lets it reach, in its order,
  // starting from the first of them, where the focus is at start.
  void tabOrder() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.show();
    // Tab moves the focus properly in an active window, so the test waits for the window system to
    // activate this one.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.Edit1));
    QStringList expected;
    for (const window::ControlSpec& control : window::Controls())
      if (control.tabStop) expected << QString::fromUtf8(control.name);
    // The first name again at the end closes the circle: with n tab stops the list holds n + 1
    // names, and the loop below presses Tab n times, the last press wrapping round.
    expected << expected.front();
    form.findChild<QWidget*>(expected.front())->setFocus();
    QStringList visited{form.focusWidget()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
      // The key goes to whichever widget holds the focus now, asked anew at each step, because a
      // Tab sent to a fixed widget would not follow the chain.
      QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
      visited << form.focusWidget()->objectName();
    }
    QCOMPARE(visited, expected);
  }

  // In the typed column \b stands for a press of Backspace. Edit1 and Edit2 are the factor fields,
  // Edit4 and Edit8 the rate fields, and Edit3 shows that an ordinary field is left alone.
  void keyFilters_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("factor takes digits, point and blank") << "Edit1"
                                                          << "1 .5"
                                                          << "1 .5";
    QTest::newRow("factor swallows letters and minus") << "Edit1"
                                                       << "-a2x"
                                                       << "2";
    QTest::newRow("factor backspace") << "Edit2"
                                      << "12\b"
                                      << "1";
    QTest::newRow("factor full-width digits become ASCII") << "Edit1"
                                                           << "２．５"
                                                           << "2.5";
    QTest::newRow("factor other full-width swallowed") << "Edit2"
                                                       << "Ａ１＋"
                                                       << "1";
    QTest::newRow("rate takes digits") << "Edit8"
                                       << "0100"
                                       << "0100";
    // A refused key is dropped by itself and the typing goes on: 1 is kept, the point and the
    // blank vanish, 5 is kept, which makes 15. A paste is treated otherwise, see
    // shortcutsWorkInNumberFields.
    QTest::newRow("rate swallows point and blank") << "Edit4"
                                                   << "1. 5"
                                                   << "15";
    // Full-width １ turns into 1 and the ASCII 2 stays, but the full-width point is refused just as
    // an ASCII point is in a rate field.
    QTest::newRow("rate full-width digits become ASCII") << "Edit8"
                                                         << "１2．"
                                                         << "12";
    // Keys act in sequence: 12, then 1 after Backspace, then 13.
    QTest::newRow("rate backspace") << "Edit4"
                                    << "12\b3"
                                    << "13";
    QTest::newRow("item field is not filtered") << "Edit3"
                                                << "Axe-2"
                                                << "Axe-2";
  }

  void keyFilters() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    auto* edit = form.findChild<QLineEdit*>(field);
    // One key event per character, as a user would type; setting the text in one go would not send
    // the keys the filter is there to judge.
    for (const QChar c : typed) {
      if (c == QLatin1Char('\b'))
        QTest::keyClick(edit, Qt::Key_Backspace);
      else if (c.unicode() < 0x80)
        QTest::keyClicks(edit, QString(c));
      else  // a character no key of an ASCII keyboard types
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCOMPARE(edit->text(), expected);
  }

  // The editing shortcuts work in the number fields as in any other; a
  // paste is trimmed and filtered whole, and what is refused beeps and says
  // what the field takes.
  void shortcutsWorkInNumberFields() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Ctrl+A then 3 on "0.5" gives "3", not "0.3".
    form.Edit1->setFocus();
    QTest::keyClicks(form.Edit1, "0.5");
    QTest::keySequence(form.Edit1, QKeySequence::SelectAll);
    QTest::keyClicks(form.Edit1, "3");
    QCOMPARE(form.Edit1->text(), QString("3"));
    // One Undo brings back 0.5, so the filtered typing must go through the field's own undoable
    // editing. QLineEdit's setText clears the undo history, and a filter built on it would fail
    // here.
    QTest::keySequence(form.Edit1, QKeySequence::Undo);
    QCOMPARE(form.Edit1->text(), QString("0.5"));
    form.Edit1->selectAll();
    QTest::keySequence(form.Edit1, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("0.5"));
    // Copy leaves the selection as it was, so Cut takes the whole text without selecting it again.
    QTest::keySequence(form.Edit1, QKeySequence::Cut);
    QCOMPARE(form.Edit1->text(), QString());

    // Pasted over the field's whole text, which a refused paste leaves.
    struct Paste {
      QLineEdit* edit;
      QString clipboard;
      QString expected;
    };
    // The first two pastes are accepted, the one after trimming its blank and line end, the other
    // after turning full-width digits into ASCII. The last two are refused whole: 1.5 in a rate
    // field does not become 15, and x2 does not become 2, so the 7 stays.
    for (const Paste& paste :
         {Paste{form.Edit2, " 1.5\r\n", "1.5"}, Paste{form.Edit8, "３００", "300"},
          Paste{form.Edit4, "1.5", "7"}, Paste{form.Edit2, "x2", "7"}}) {
      // With the old text selected, an accepted paste replaces the 7 and a refused one has to
      // leave it in place, which tells the two apart.
      paste.edit->setText("7");
      paste.edit->selectAll();
      QGuiApplication::clipboard()->setText(paste.clipboard);
      QTest::keySequence(paste.edit, QKeySequence::Paste);
      QCOMPARE(paste.edit->text(), paste.expected);
    }
    // The last paste was refused: said beside the field.
    QCOMPARE(QToolTip::text(), QString("只能输入数字和小数点"));
    // Typed key by key behind the 7, the same 1.5 loses just its point and gives 715. The tooltip
    // then names digits alone, while the factor field's also named the decimal point.
    form.Edit4->setText("7");
    QTest::keyClicks(form.Edit4, "1.5");
    QCOMPARE(form.Edit4->text(), QString("715"));
    QCOMPARE(QToolTip::text(), QString("只能输入数字"));
  }

  // The context menu's 粘贴 goes through the same filter as Ctrl+V.
  void contextMenuPasteIsFiltered() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The field is emptied first, so the refused 1.5 shows as an empty field and the accepted text
    // as 25 without its blank and line end.
    for (const auto& [clipboard, expected] :
         {std::pair<QString, QString>{"1.5", ""}, std::pair<QString, QString>{" 25\n", "25"}}) {
      form.Edit8->clear();
      QGuiApplication::clipboard()->setText(clipboard);
      // Set from the timer's callback, which has to be queued before the event is sent: the menu
      // runs an event loop of its own while open, and the callback acts from within it.
      bool pasted = false;
      // The menu is closed whatever it holds, so that a failure cannot hang the test.
      QTimer::singleShot(0, &form, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no menu open the callback leaves pasted false, and the check after the event
        // reports the failure.
        if (!menu) return;
        // The entry is found by the start of its text, since Qt may append the shortcut to it, and
        // through QLineEdit's own translation, so the search works whether or not the Chinese
        // texts are loaded.
        for (QAction* action : menu->actions())
          if (action->text().startsWith(QLineEdit::tr("&Paste"))) {
            action->trigger();
            pasted = true;
          }
        menu->close();
      });
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                              form.Edit8->mapToGlobal(QPoint(4, 4)));
      // Delivered directly to the field; pasted is read after the menu has closed and this call
      // has returned.
      QCoreApplication::sendEvent(form.Edit8, &event);
      QVERIFY(pasted);
      QCOMPARE(form.Edit8->text(), expected);
    }
  }

  // Each row gives the names entered in turn, the list afterwards and the notices shown. Together
  // the rows fix the order of the steps: outer blanks are trimmed, then the name is cut at the
  // first lower-case .txt, and an empty result is refused.
  void monsterList_data() {
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("notices");
    QTest::newRow("txt cut") << QStringList{"Hen.txt"} << QStringList{"Hen"} << QStringList{};
    QTest::newRow("blanks trimmed")
        << QStringList{"  Hen  "} << QStringList{"Hen"} << QStringList{};
    QTest::newRow("cut at first txt")
        << QStringList{"Hen.txt.bak"} << QStringList{"Hen"} << QStringList{};
    QTest::newRow("capital TXT kept")
        << QStringList{"Hen.TXT"} << QStringList{"Hen.TXT"} << QStringList{};
    QTest::newRow("only txt") << QStringList{".txt"} << QStringList{}
                              << QStringList{"名字没有填写！"};
    // The blank stands inside the text while it is trimmed and becomes the last character once
    // .txt is cut, so the name listed is "Hen " with its blank.
    QTest::newRow("blank before txt kept")
        << QStringList{"Hen .txt"} << QStringList{"Hen "} << QStringList{};
    // A repeated name is passed over silently: one row and no notice.
    QTest::newRow("listed once") << QStringList{"鸡", "鸡"} << QStringList{"鸡"} << QStringList{};
    QTest::newRow("blank name") << QStringList{" "} << QStringList{}
                                << QStringList{"名字没有填写！"};
    // Both kinds of slash are refused, each attempt with a notice of its own.
    QTest::newRow("path refused") << QStringList{"../鸡", "a\\b"} << QStringList{}
                                  << QStringList{"名字不能包含路径符号！",
                                                 "名字不能包含路径符号！"};
  }

  void monsterList() {
    QFETCH(QStringList, typed);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, notices);
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    for (const QString& name : typed) {
      form.Edit7->setText(name);
      // The count tells whether the click listed the name. For the second 鸡 it does not grow, so
      // that name is expected to stay in the field.
      const int before = form.ListBox1->count();
      QTest::mouseClick(form.Button4, Qt::LeftButton);
      // Emptied for the next name once it is listed; kept when not.
      QCOMPARE(form.Edit7->text(), form.ListBox1->count() > before ? QString() : name);
    }
    QCOMPARE(Items(form), listed);
    QCOMPARE(desktop.notices, notices);
  }

  void deletingAndClearingTheList() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.ListBox1->addItems({"a", "b", "c", "d"});

    // Called directly with no row selected, the handler must leave the list alone.
    form.N1Click();  // nothing selected
    QCOMPARE(Items(form), QStringList({"a", "b", "c", "d"}));
    form.ListBox1->setCurrentRow(1);
    QTest::mouseClick(form.Button6, Qt::LeftButton);
    QCOMPARE(Items(form), QStringList({"a", "c", "d"}));
    // Rows have moved up since b went: row 2 of a, c, d is d.
    form.ListBox1->setCurrentRow(2);
    form.N1->trigger();  // the popup item
    QCOMPARE(Items(form), QStringList({"a", "c"}));
    QTest::mouseClick(form.Button5, Qt::LeftButton);
    QCOMPARE(form.ListBox1->count(), 0);
    QVERIFY(desktop.notices.isEmpty());
  }

  // The chosen folder gets a closing separator unless it already ends in one, so / stays / and
  // does not become //. An empty answer stands for a cancelled dialog and leaves the field as it
  // was.
  void folderChooser_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("field");
    QTest::newRow("confirmed") << "/srv/game/drops"
                               << "/srv/game/drops/";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("cancelled") << "" << TForm1::DefaultFolder();
  }

  void folderChooser() {
    QFETCH(QString, answer);
    QFETCH(QString, field);
    FakeDesktop desktop;
    desktop.folderAnswer = answer;
    TForm1 form(desktop.Services());
    QTest::mouseClick(form.Button1s, Qt::LeftButton);
    QCOMPARE(desktop.folderPrompts, QStringList{"选择目录："});
    // Opened at the folder the field named.
    QCOMPARE(desktop.folderStarts, QStringList{TForm1::DefaultFolder()});
    QCOMPARE(form.Edit6->text(), field);
  }

  void linkOpensTheMakersPage() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    QTest::mouseClick(form.Label9, Qt::LeftButton);
    // A list of exactly one address also proves that a single click opens the page once.
    QCOMPARE(desktop.openedUrls, QList<QUrl>{QUrl(window::kMakerUrl)});
    QCOMPARE(form.Label9->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(form.Label9->font().underline());
    // What is drawn: the text's pixels are blue, none of them dark grey or black.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Renders the label into an image, because a font or palette setting alone would not prove the
    // colour that reaches the screen.
    const QImage drawn = form.Label9->grab().toImage();
    int blue = 0, dark = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QColor pixel = drawn.pixelColor(x, y);
        // The thresholds leave a gap for smoothed edges: (0, 0, 255) counts as blue, (40, 40, 40)
        // as dark, and a light background or a pale edge pixel as neither.
        if (pixel.blue() > 150 && pixel.red() < 120 && pixel.green() < 120) ++blue;
        if (pixel.blue() < 90 && pixel.red() < 90 && pixel.green() < 90) ++dark;
      }
    // The lower limit leaves room for fonts that draw thinner or thicker strokes, and the message
    // gives the count when it is missed.
    QVERIFY2(blue > 20, qPrintable(QString("blue pixels: %1").arg(blue)));
    QCOMPARE(dark, 0);
    QVERIFY(desktop.notices.isEmpty());
  }

  void aLinkWithoutABrowserShowsTheAddress() {
    FakeDesktop desktop;
    // Makes the fake desktop report that no browser started; the form must then put the address
    // into a notice, so that the user can still copy or type it.
    desktop.browserStarts = false;
    TForm1 form(desktop.Services());
    QTest::mouseClick(form.Label9, Qt::LeftButton);
    QCOMPARE(desktop.notices,
             QStringList{"无法打开浏览器。网址：" + QUrl(window::kMakerUrl).toString()});
  }

  void qtsOwnTextsAreChinese() {
    // Installed with the build's packages: without it the window shows English.
    if (!LoadChineseTranslation(*QCoreApplication::instance()))
      QFAIL("Qt's Chinese translation (qt6-translations-l10n) could not be loaded");
    const auto box = MakeNoticeBox(nullptr, QStringLiteral("修改完成"), {});
    QCOMPARE(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    // The folder chooser's columns, and the words Qt's catalogue lacks.
    QCOMPARE(QCoreApplication::translate("QFileSystemModel", "Name"), QStringLiteral("名称"));
    // The third argument is the disambiguation, which is part of the lookup key: without an exact
    // match translate() would hand back the English word.
    QCOMPARE(
        QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
        QStringLiteral("文件夹"));
  }

  void theFolderChoosersDatesAreChinese() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(QStringLiteral("drops"));
    QVERIFY(QDir().mkdir(folder));
    // The date is built in local time and shown in local time again, so the expected text does not
    // depend on the machine's time zone.
    const auto when = QDateTime(QDate(2025, 3, 4), QTime(10, 20)).toSecsSinceEpoch();
    const timeval times[2] = {{when, 0}, {when, 0}};
    QCOMPARE(::utimes(QFile::encodeName(folder).constData(), times), 0);
    const auto chooser = MakeFolderChooser(nullptr, QStringLiteral("选择目录："), root.path());
    chooser->show();
    QVERIFY(QTest::qWaitForWindowExposed(chooser.get()));
    // The dialog shows its files through a proxy in front of the file system model. Both casts are
    // checked, as the lambda below uses the two models.
    auto* shown = qobject_cast<QAbstractProxyModel*>(chooser->proxyModel());
    QVERIFY(shown);
    auto* files = qobject_cast<QFileSystemModel*>(shown->sourceModel());
    QVERIFY(files);
    // An index of the source model has to be mapped to the proxy before its text is what the
    // dialog shows. Column 3 of QFileSystemModel is the modification date.
    const auto date = [&] {
      return shown->mapFromSource(files->index(folder)).siblingAtColumn(3).data().toString();
    };
    // QFileSystemModel gathers file details in the background, so the text may come late; the
    // macro calls the lambda again until it matches or the time runs out.
    QTRY_COMPARE(date(), QStringLiteral("2025/3/4 10:20"));
  }

  void aNoticeWithFiveHundredNamesFitsTheScreen() {
    QStringList names;
    for (int i = 0; i < 500; ++i)
      names << QStringLiteral("「怪物%1」：没有这个怪物的爆率文件").arg(i);
    // The visible text holds the first 10 names and a line for the other 500 - 10 = 490, while the
    // full list goes into the details.
    const QString text = QStringLiteral("修改完成\n处理文件 500 个\n跳过 500 项：\n  ") +
                         names.mid(0, 10).join(QStringLiteral("\n  ")) +
                         QStringLiteral("\n  …还有 490 项");
    const auto box = MakeNoticeBox(nullptr, text, names.join(QLatin1Char('\n')));
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // The frame is measured, title bar and borders included, since that is what has to fit on a
    // screen of 1024 by 768.
    QVERIFY2(box->frameGeometry().width() <= 1024 && box->frameGeometry().height() <= 768,
             qPrintable(QStringLiteral("%1 x %2")
                            .arg(box->frameGeometry().width())
                            .arg(box->frameGeometry().height())));
    QVERIFY(!box->detailedText().isEmpty());
  }

  void theWindowOpensWithinTheAvailableArea() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    // Written as literals, so a change to the layout constants cannot shift the expectation along
    // with the window.
    QCOMPARE(form.minimumSize(), QSize(440, 548 + form.MainMenu1->height()));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect area = form.screen()->availableGeometry();
    QVERIFY(form.frameGeometry().top() >= area.top());
    QVERIFY(form.frameGeometry().left() >= area.left());
    // The window is centred from left to right; vertically the test asks just that its top edge is
    // not above the area.
    QCOMPARE(form.frameGeometry().center().x(), area.center().x());
  }

  void enterAndDeleteKeysDoWhatTheirButtonsDo() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit7->setFocus();
    form.Edit7->setText(QStringLiteral("鸡"));
    // Return adds the name in two ways: here from within the name field, and below while the add
    // button has the focus.
    QTest::keyClick(form.Edit7, Qt::Key_Return);
    form.Edit7->setText(QStringLiteral("鹿"));
    form.Button4->setFocus();
    QTest::keyClick(form.Button4, Qt::Key_Return);
    QCOMPARE(Items(form), (QStringList{"鸡", "鹿"}));
    QCOMPARE(form.ListBox1->currentRow(), 1);  // the name just added is selected
    QVERIFY(form.ListBox1->currentItem()->isSelected());

    form.ListBox1->setFocus();
    // Delete acts on the current row, which is still the newly added 鹿, so 鸡 remains.
    QTest::keyClick(form.ListBox1, Qt::Key_Delete);
    QCOMPARE(Items(form), QStringList{"鸡"});
  }

  void theFolderButtonSaysWhatItDoes() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    QCOMPARE(form.Button1s->toolTip(), QStringLiteral("选择爆率目录"));
  }
};

}  // namespace droprate::window::qt

// Creates the QApplication the widgets need and runs the slots. The class is declared in a source
// file, so its generated meta-object code has to be included after it.
QTEST_MAIN(droprate::window::qt::TForm1Test)
#include "tform1_test.moc"
