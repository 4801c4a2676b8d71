#include "window/qt/tform1.h"

#include <QAction>
#include <QClipboard>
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
#include <QtTest>

#include "window/maker_info.h"
#include "window/qt/fake_services.h"
#include "window/qt/link_label.h"
#include "window/qt/window_services.h"

namespace droprate::window::qt {

class TForm1Test : public QObject {
  Q_OBJECT

 private:
  QString TextOf(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    return {};
  }

  QStringList Items(const TForm1& form) {
    QStringList items;
    for (int i = 0; i < form.ListBox1->count(); ++i) items << form.ListBox1->item(i)->text();
    return items;
  }

 private slots:
  void controls_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const char* kind, const char* parent, QRect bounds,
                        QString text) {
      QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromLatin1(parent) << bounds
                          << text;
    };
    row("Label7", "QLabel", "ClientArea", {24, 12, 73, 13}, "爆率目录：");
    row("GroupBox1", "QGroupBox", "ClientArea", {8, 36, 425, 74}, "全局爆率调整");
    row("GroupBox2", "QGroupBox", "ClientArea", {8, 114, 425, 75}, "单一物品爆率调整");
    row("GroupBox3", "QGroupBox", "ClientArea", {8, 276, 425, 249},
        "向列表中的怪物新增或删除物品爆率");
    row("Edit6", "QLineEdit", "ClientArea", {80, 9, 329, 20}, TForm1::DefaultFolder());
    row("GroupBox4", "QGroupBox", "ClientArea", {7, 194, 425, 76}, "向所有怪物新增或删除物品爆率");
    row("Button1s", "QToolButton", "ClientArea", {410, 8, 23, 22}, "");
    row("Label9", "QLabel", "ClientArea", {16, 527, 113, 14},
        QUrl(window::kMakerUrl).host() + QUrl(window::kMakerUrl).path());
    row("Label10", "QLabel", "ClientArea", {136, 530, 105, 12},
        QString::fromUtf8(window::kMakerContact));
    row("Label16", "QLabel", "ClientArea", {240, 528, 180, 12},
        QString::fromUtf8(window::kMakerAdvert));
    row("Label15", "QLabel", "GroupBox1", {80, 0, 120, 12}, "(全部怪物、全部物品)");
    row("Label1", "QLabel", "GroupBox1", {8, 24, 41, 13}, "倍率：");
    row("Edit1", "QLineEdit", "GroupBox1", {48, 20, 81, 20}, "");
    row("Label11", "QLabel", "GroupBox1", {144, 24, 273, 12},
        "说明：如原爆率为1/100  修改后为1/(100×倍率)");
    row("Button1", "QPushButton", "GroupBox1", {328, 42, 81, 25}, "开始调整");
    row("ProgressBar1", "QProgressBar", "GroupBox1", {8, 52, 313, 9}, "");
    row("Label2", "QLabel", "GroupBox2", {8, 24, 41, 13}, "倍率：");
    row("Edit2", "QLineEdit", "GroupBox2", {48, 20, 81, 20}, "");
    row("Label3", "QLabel", "GroupBox2", {144, 24, 81, 13}, "物品的名称：");
    row("Edit3", "QLineEdit", "GroupBox2", {216, 20, 193, 20}, "");
    row("Button2", "QPushButton", "GroupBox2", {328, 44, 83, 25}, "开始调整");
    row("ProgressBar2", "QProgressBar", "GroupBox2", {8, 52, 313, 9}, "");
    row("Label12", "QLabel", "GroupBox4", {8, 24, 41, 13}, "爆率：");
    row("Label13", "QLabel", "GroupBox4", {46, 24, 17, 13}, "1/");
    row("Button7", "QPushButton", "GroupBox4", {304, 44, 50, 25}, "新增");
    row("Edit8", "QLineEdit", "GroupBox4", {60, 20, 69, 20}, "");
    row("Label14", "QLabel", "GroupBox4", {144, 24, 81, 13}, "物品的名称：");
    row("Edit9", "QLineEdit", "GroupBox4", {216, 20, 193, 20}, "");
    row("Button8", "QPushButton", "GroupBox4", {360, 44, 50, 25}, "删除");
    row("ProgressBar4", "QProgressBar", "GroupBox4", {8, 52, 289, 9}, "");
    row("Label4", "QLabel", "GroupBox3", {8, 24, 41, 13}, "爆率：");
    row("Label8", "QLabel", "GroupBox3", {46, 24, 17, 13}, "1/");
    row("Edit4", "QLineEdit", "GroupBox3", {60, 20, 69, 20}, "");
    row("Label5", "QLabel", "GroupBox3", {144, 24, 81, 13}, "物品的名称：");
    row("Edit5", "QLineEdit", "GroupBox3", {216, 20, 193, 20}, "");
    row("Label6", "QLabel", "GroupBox3", {8, 52, 129, 13}, "要添加到的怪物名字：");
    row("Edit7", "QLineEdit", "GroupBox3", {128, 48, 161, 20}, "");
    row("Button4", "QPushButton", "GroupBox3", {288, 46, 38, 25}, "添加");
    row("ListBox1", "QListWidget", "GroupBox3", {8, 78, 401, 130}, "");
    row("Button5", "QPushButton", "GroupBox3", {372, 46, 38, 25}, "清空");
    row("Button6", "QPushButton", "GroupBox3", {330, 46, 38, 25}, "删除");
    row("Button3", "QPushButton", "GroupBox3", {304, 216, 50, 25}, "新增");
    row("Button9", "QPushButton", "GroupBox3", {360, 216, 50, 25}, "删除");
    row("ProgressBar3", "QProgressBar", "GroupBox3", {8, 226, 289, 9}, "");
  }

  void controls() {
    QFETCH(QString, kind);
    QFETCH(QString, parentName);
    QFETCH(QRect, bounds);
    QFETCH(QString, text);
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    auto* widget = form.findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget);
    QVERIFY2(widget->inherits(kind.toLatin1()), widget->metaObject()->className());
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    QCOMPARE(widget->geometry(), bounds);
    QCOMPARE(TextOf(widget), text);
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
      QCOMPARE(bar->value(), 0);
      QCOMPARE(bar->minimum(), 0);
      QCOMPARE(bar->maximum(), 100);
      QVERIFY(!bar->isTextVisible());
    }
  }

  void windowSettings() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    QCOMPARE(form.windowTitle(),
             QString("爆率调整工具(内部使用)-V2.0  Velmora ") + window::kMakerUrl);
    // The designed client area below the menu bar, which the window grows by.
    QCOMPARE(form.ClientArea->size(), QSize(440, 548));
    QCOMPARE(form.ClientArea->y(), form.MainMenu1->height());
    QCOMPARE(form.size(), QSize(440, 548 + form.MainMenu1->height()));
    QCOMPARE(form.MainMenu1->actions(), QList<QAction*>{form.N2->menuAction()});
    QCOMPARE(form.N2->title(), QString("编辑(&E)"));
    QCOMPARE(form.N2->actions(), (QList<QAction*>{form.N3, form.N4}));
    QCOMPARE(form.N3->text(), QString("撤销上次修改(&U)"));
    QCOMPARE(form.N4->text(), QString("修改历史(&H)…"));
    for (QAction* item : {form.N3, form.N4}) QVERIFY(item->shortcut().isEmpty());
    QCOMPARE(form.font().pixelSize(), 12);
    QCOMPARE(form.font().families().front(), QString("宋体"));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.PopupMenu1->actions(), QList<QAction*>{form.N1});
    QCOMPARE(form.N1->text(), QString("删除..."));
    QCOMPARE(form.N1->objectName(), QString("N1"));
    QVERIFY(form.Button1s->autoRaise());
    QVERIFY(!form.Button1s->icon().isNull());
    QCOMPARE(form.ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
  }

  void tabOrder() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit1->setFocus();
    QStringList visited{form.focusWidget()->objectName()};
    for (int i = 0; i < 19; ++i) {
      QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
      visited << form.focusWidget()->objectName();
    }
    QCOMPARE(visited.join(' '),
             QString("Edit1 Button1 Edit2 Edit3 Button2 Edit4 Edit5 Button3 Edit7 Button4 "
                     "ListBox1 Button5 Button6 Button9 Edit6 Button7 Edit8 Edit9 Button8 "
                     "Edit1"));
  }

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
    QTest::newRow("rate swallows point and blank") << "Edit4"
                                                   << "1. 5"
                                                   << "15";
    QTest::newRow("rate full-width digits become ASCII") << "Edit8"
                                                         << "１2．"
                                                         << "12";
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

  void shortcutsDoNothingInNumberFields() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    for (QLineEdit* edit : {form.Edit1, form.Edit2, form.Edit4, form.Edit8}) {
      QGuiApplication::clipboard()->setText("99");
      QTest::keyClicks(edit, "12");
      QTest::keySequence(edit, QKeySequence::Undo);
      QCOMPARE(edit->text(), QString("12"));
      QTest::keySequence(edit, QKeySequence::Paste);
      QCOMPARE(edit->text(), QString("12"));
      edit->selectAll();
      QTest::keySequence(edit, QKeySequence::Copy);
      QCOMPARE(QGuiApplication::clipboard()->text(), QString("99"));
      QTest::keySequence(edit, QKeySequence::Cut);
      QCOMPARE(edit->text(), QString("12"));
    }
    // The other fields keep their shortcuts.
    QTest::keySequence(form.Edit3, QKeySequence::Paste);
    QCOMPARE(form.Edit3->text(), QString("99"));
  }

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
    QTest::newRow("blank before txt kept")
        << QStringList{"Hen .txt"} << QStringList{"Hen "} << QStringList{};
    QTest::newRow("duplicates") << QStringList{"鸡", "鸡"} << QStringList{"鸡", "鸡"}
                                << QStringList{};
    QTest::newRow("blank name") << QStringList{" "} << QStringList{}
                                << QStringList{"名字没有填写！"};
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
      QTest::mouseClick(form.Button4, Qt::LeftButton);
      QCOMPARE(form.Edit7->text(), name);
    }
    QCOMPARE(Items(form), listed);
    QCOMPARE(desktop.notices, notices);
  }

  void deletingAndClearingTheList() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.ListBox1->addItems({"a", "b", "c", "d"});

    form.N1Click();  // nothing selected
    QCOMPARE(Items(form), QStringList({"a", "b", "c", "d"}));
    form.ListBox1->setCurrentRow(1);
    QTest::mouseClick(form.Button6, Qt::LeftButton);
    QCOMPARE(Items(form), QStringList({"a", "c", "d"}));
    form.ListBox1->setCurrentRow(2);
    form.N1->trigger();  // the popup item
    QCOMPARE(Items(form), QStringList({"a", "c"}));
    QTest::mouseClick(form.Button5, Qt::LeftButton);
    QCOMPARE(form.ListBox1->count(), 0);
    QVERIFY(desktop.notices.isEmpty());
  }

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
    QCOMPARE(form.Edit6->text(), field);
  }

  void linkOpensTheMakersPage() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    QTest::mouseClick(form.Label9, Qt::LeftButton);
    QCOMPARE(desktop.openedUrls, QList<QUrl>{QUrl(window::kMakerUrl)});
    QCOMPARE(form.Label9->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(form.Label9->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(form.Label9->font().underline());
    QVERIFY(desktop.notices.isEmpty());
  }

  void aLinkWithoutABrowserShowsTheAddress() {
    FakeDesktop desktop;
    desktop.browserStarts = false;
    TForm1 form(desktop.Services());
    QTest::mouseClick(form.Label9, Qt::LeftButton);
    QCOMPARE(desktop.notices,
             QStringList{"无法打开浏览器。网址：" + QUrl(window::kMakerUrl).toString()});
  }

  void qtsOwnTextsAreChinese() {
    if (!LoadChineseTranslation(*QCoreApplication::instance()))
      QSKIP("Qt's Chinese translation is not installed");
    const auto box = MakeNoticeBox(nullptr, QStringLiteral("修改完成"), {});
    QCOMPARE(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  }

  void aNoticeWithFiveHundredNamesFitsTheScreen() {
    QStringList names;
    for (int i = 0; i < 500; ++i)
      names << QStringLiteral("「怪物%1」：没有这个怪物的爆率文件").arg(i);
    const QString text = QStringLiteral("修改完成\n处理文件 500 个\n跳过 500 项：\n  ") +
                         names.mid(0, 10).join(QStringLiteral("\n  ")) +
                         QStringLiteral("\n  …还有 490 项");
    const auto box = MakeNoticeBox(nullptr, text, names.join(QLatin1Char('\n')));
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QVERIFY2(box->frameGeometry().width() <= 1024 && box->frameGeometry().height() <= 768,
             qPrintable(QStringLiteral("%1 x %2")
                            .arg(box->frameGeometry().width())
                            .arg(box->frameGeometry().height())));
    QVERIFY(!box->detailedText().isEmpty());
  }

  void theWindowOpensWithinTheAvailableArea() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    QCOMPARE(form.minimumSize(), QSize(440, 548 + form.MainMenu1->height()));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect area = form.screen()->availableGeometry();
    QVERIFY(form.frameGeometry().top() >= area.top());
    QVERIFY(form.frameGeometry().left() >= area.left());
    QCOMPARE(form.frameGeometry().center().x(), area.center().x());
  }

  void enterAndDeleteKeysDoWhatTheirButtonsDo() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Edit7->setFocus();
    form.Edit7->setText(QStringLiteral("鸡"));
    QTest::keyClick(form.Edit7, Qt::Key_Return);
    form.Edit7->setText(QStringLiteral("鹿"));
    form.Button4->setFocus();
    QTest::keyClick(form.Button4, Qt::Key_Return);
    QCOMPARE(Items(form), (QStringList{"鸡", "鹿"}));
    QCOMPARE(form.ListBox1->currentRow(), 1);  // the name just added is selected
    QVERIFY(form.ListBox1->currentItem()->isSelected());

    form.ListBox1->setFocus();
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

QTEST_MAIN(droprate::window::qt::TForm1Test)
#include "tform1_test.moc"
