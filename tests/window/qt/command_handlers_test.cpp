/*
 * Drives the main window and its dialogs with key, mouse and drag events, mostly against real
 * files in a temporary folder. The window tests hand a FakeDesktop's services to a TForm1;
 * messages, questions and previews then land in the fake's lists, and its answerYes and apply
 * flags stand for the user's replies. The checks compare those lists, the fields, the progress
 * bars and the bytes on disk. The dialog tests build a dialog straight from prepared data. Edit6
 * names the folder a command changes, so it is filled before the click.
 */
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStringListModel>
#include <QTableWidget>
#include <QtTest>

#include "support/temp_folder.h"
#include "window/qt/fake_services.h"
#include "window/qt/find_dialog.h"
#include "window/qt/history_dialog.h"
#include "window/qt/preview_dialog.h"
#include "window/qt/tform1.h"
#include "window/window_layout.h"

namespace droprate::window::qt {

using testing_support::Gbk;
using testing_support::TempFolder;

// Qt Test runs each private slot without arguments as a test, in the order of declaration, so a
// new test only has to be declared among them.
class CommandHandlersTest : public QObject {
  Q_OBJECT

 private:
  static QString Folder(const TempFolder& folder) { return QString::fromStdString(folder.path()); }
  static QString Utf8(const std::string& text) { return QString::fromStdString(text); }

 private slots:
  void aSessionAsAUserWouldHaveIt() {
    TempFolder folder;
    // One file name is in GBK bytes and the other in UTF-8, and both monsters must be found by the
    // name typed below. The second file ends in a lone LF.
    folder.Write(Gbk("鸡.txt"), Gbk(";鸡\r\n1/100 斧头\r\n1/5 鸡肉\r\n"));
    folder.Write("鹿.txt", Gbk("1/100 斧头\n"));
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.Edit6->setText(Folder(folder));

    QTest::keyClicks(form.Edit1, "2");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.ProgressBar1->value(), 100);
    // The factor multiplies the number after the slash: with 2, 1/100 becomes 1/200 and 1/5
    // becomes 1/10. The line starting with ";" stays as it was.
    QCOMPARE(folder.Read(Gbk("鸡.txt")), Gbk(";鸡\r\n1/200 斧头\r\n1/10 鸡肉\r\n"));

    form.Edit4->setText("300");
    form.Edit5->setText("金创药");
    // A name with its ending, one without, and one that has no file. The third is listed all the
    // same and only skipped when the command runs, hence 3 monsters but 2 new entries in the
    // warning.
    for (const char* name : {"鸡.txt", "鹿", "狼"}) {
      form.Edit7->setText(QString::fromUtf8(name));
      QTest::mouseClick(form.Button4, Qt::LeftButton);
    }
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(form.ProgressBar3->value(), 100);
    QCOMPARE(folder.Read(Gbk("鸡.txt")), Gbk(";鸡\r\n1/200 斧头\r\n1/10 鸡肉\r\n1/300 金创药\r\n"));
    // The rewrite turned the lone LF into CR LF, so the added line starts on a line of its own.
    QCOMPARE(folder.Read("鹿.txt"), Gbk("1/200 斧头\r\n1/300 金创药\r\n"));

    // This must be 200: the first command has already turned both 1/100 entries into 1/200, and
    // the removal goes by chance and item together.
    form.Edit8->setText("200");
    form.Edit9->setText("斧头");
    QTest::mouseClick(form.Button8, Qt::LeftButton);
    QCOMPARE(folder.Read("鹿.txt"), Gbk("1/300 金创药\r\n"));

    const QString undoHint = "\n可以用“编辑”菜单的“撤销上次修改”撤销这次修改。";
    const QString in = " · 目录 " + Folder(folder) + "\n";
    // The 3 changed entries are two in 鸡.txt and one in 鹿.txt; the removal then takes one from
    // each file.
    QCOMPARE(
        desktop.notices,
        QStringList({"修改完成\n倍率 2" + in + "处理文件 2 个，改写 2 个，修改爆率 3 条" + undoHint,
                     "删除完成\n爆率 1/200 · 物品 斧头" + in +
                         "处理文件 2 个，改写 2 个，删除爆率 2 条" + undoHint}));
    // The add that passed over a monster is a warning.
    QCOMPARE(desktop.warnings,
             QStringList({"添加完成，1 个怪物跳过\n爆率 1/300 · 物品 金创药 · 怪物 3 个" + in +
                          "处理文件 2 个，新增爆率 2 条\n跳过 1 项：\n  "
                          "「狼」：没有这个怪物的爆率文件" +
                          undoHint}));
    QVERIFY(desktop.errors.empty());
    QCOMPARE(form.DropDir(), folder.path());

    // 编辑 > 修改历史, then 撤销上次修改: declined once, then done.
    desktop.notices.clear();
    form.N4->trigger();
    // The newest command is in row 0, and column 1 holds its description, so the removal is
    // expected there and not the scaling that ran first.
    QCOMPARE(desktop.histories.size(), 1u);
    QCOMPARE(desktop.histories[0].rows[0][1], std::string("全部删除 1/200 「斧头」"));
    QVERIFY(desktop.notices.isEmpty());
    desktop.answerYes = false;
    form.N3->trigger();
    QCOMPARE(desktop.questions.size(), 1);
    QVERIFY2(desktop.questions[0].contains("全部删除"), qPrintable(desktop.questions[0]));
    QCOMPARE(folder.Read("鹿.txt"), Gbk("1/300 金创药\r\n"));
    desktop.answerYes = true;
    form.N3->trigger();
    QVERIFY2(desktop.notices.value(0).startsWith("已撤销："), qPrintable(desktop.notices.value(0)));
    // Only the removal is taken back: 1/200 斧头 returns to its old place, and the 1/300 entry of
    // the command before it stays.
    QCOMPARE(folder.Read("鹿.txt"), Gbk("1/200 斧头\r\n1/300 金创药\r\n"));
  }

  // Each file command's button reaches the controller: with its fields
  // empty it is refused, with its own bar at 0 (the refusals themselves are
  // the core's and the controller's to test).
  void everyCommandButtonIsWired() {
    TempFolder folder;
    folder.Write("a.txt", "1/5 Axe\n");
    for (const window::CommandButton& each : window::CommandButtons()) {
      // A new desktop and window for each button, so that the one notice counted below can only
      // come from this click.
      FakeDesktop desktop;
      TForm1 form(desktop.Services());
      form.Edit6->setText(Folder(folder));
      auto* bar = form.findChild<QProgressBar*>(QString::fromUtf8(each.bar));
      // Any value but 0 will do: it shows that the refused command reset its own bar, which a bar
      // still at its starting value could not show.
      bar->setValue(40);
      QTest::mouseClick(form.findChild<QPushButton*>(QString::fromUtf8(each.button)),
                        Qt::LeftButton);
      QCOMPARE(desktop.notices.size(), 1);
      QCOMPARE(bar->value(), 0);
    }
    QCOMPARE(folder.Read("a.txt"), std::string("1/5 Axe\n"));
  }

  void aFieldWithoutSeparatorTakesTheProgramFolder() {
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    // The folder is settled before the other fields are checked: Edit6 gets the program's folder
    // although the empty factor then refuses the command. That refusal also keeps the test from
    // changing files there.
    form.Edit6->clear();
    form.ProgressBar1->setValue(40);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.Edit6->text(), TForm1::DefaultFolder());
    QCOMPARE(form.ProgressBar1->value(), 0);
    QCOMPARE(desktop.notices, QStringList{"倍率没有填写！"});
  }

  void aFileErrorStopsTheCommandWithAnErrorReport() {
    TempFolder folder;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) folder.Write(name, "1/100 Axe\n");
    // The read-only file stands between two writable ones. That a.txt is unchanged afterwards
    // shows that the files are checked before the first one is written, not merely that the
    // command stops at b.txt.
    folder.Write("b.txt", "1/100 Axe\n", 0444);
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.Edit6->setText(Folder(folder));
    form.Edit1->setText("2");
    QTest::mouseClick(form.Button1, Qt::LeftButton);

    QVERIFY(desktop.notices.isEmpty());
    QCOMPARE(desktop.errors.size(), std::size_t{1});
    QCOMPARE(desktop.errors[0].caption, QString("Command_handlers_test"));
    QCOMPARE(desktop.errors[0].text,
             "Cannot create file \"" + Utf8(folder.PathOf("b.txt")) +
                 "\". Permission denied.\n"
                 "这个文件是只读的：请取消它的只读属性（或给它写权限），然后再试。\n"
                 "命令已停止，没有改动任何文件\n倍率 2 · 目录 " +
                 Folder(folder));
    // Stopped in the checks, before the edit's share of the bar (about 30 %).
    QVERIFY(form.ProgressBar1->value() < 30);
    QCOMPARE(folder.Read("a.txt"), std::string("1/100 Axe\n"));
    QCOMPARE(folder.Read("c.txt"), std::string("1/100 Axe\n"));
  }

  void aFileThatCannotBeAppendedToIsNamedInTheNotice() {
    TempFolder folder;
    folder.Write("a.txt", "1/100 Axe\r\n");
    folder.Write(Gbk("鸡.txt"), "", 0444);
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.Edit6->setText(Folder(folder));
    form.Edit8->setText("50");
    form.Edit9->setText("Bow");
    QTest::mouseClick(form.Button7, Qt::LeftButton);

    // Adding goes on past a read-only file, where scaling stops the whole command. Both files
    // count as processed, but only a.txt gets an entry, and the bar still reaches 100.
    QCOMPARE(desktop.warnings,
             QStringList{"添加完成，1 个怪物跳过\n爆率 1/50 · 物品 Bow · 目录 " + Folder(folder) +
                         "\n处理文件 2 个，新增爆率 1 条\n跳过 1 项：\n  「鸡.txt」：只读，无法写入"
                         "\n可以用“编辑”菜单的“撤销上次修改”撤销这次修改。"});
    QCOMPARE(desktop.warningDetails,
             QStringList{"「鸡.txt」：只读，无法写入（Cannot open file \"" + Utf8(folder.path()) +
                         "鸡.txt\". Permission denied）"});
    QCOMPARE(form.ProgressBar4->value(), 100);
    QCOMPARE(folder.Read("a.txt"), std::string("1/100 Axe\r\n1/50 Bow\r\n"));
  }

  void clicksWhileACommandRunsAreDropped() {
    TempFolder folder;
    for (int i = 0; i < 20; ++i) folder.Write("m" + std::to_string(i) + ".txt", "1/100 Axe\r\n");
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.show();
    form.Edit6->setText(Folder(folder));
    form.Edit1->setText("2");
    // A second press of the button, already queued when the first one runs.
    const QPointF centre = QRectF(form.Button1->rect()).center();
    // The events only wait in the queue here. Qt owns a posted event and deletes it after
    // delivery, so each must come from new and must not be deleted by the test.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QCoreApplication::postEvent(form.Button1,
                                  new QMouseEvent(type, centre, form.Button1->mapToGlobal(centre),
                                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    // click() runs the command at once, ahead of the queued press, which can then arrive only
    // while the command handles events or in processEvents below. Without that last call, a press
    // left in the queue would go unnoticed.
    form.Button1->click();
    QCoreApplication::processEvents();

    QCOMPARE(desktop.notices.size(), 1);
    // A second run would have made this 1/400 and added another notice.
    QCOMPARE(folder.Read("m7.txt"), std::string("1/200 Axe\r\n"));
  }

  // With 先预览再修改 checked, a button shows the preview first; 取消 leaves
  // the files, 应用 runs the command.
  void previewFirst() {
    TempFolder folder;
    folder.Write("a.txt", "1/100 Axe\r\n");
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.Edit6->setText(Folder(folder));
    form.Edit1->setText("2");
    form.N5->setChecked(true);
    desktop.apply = false;
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(desktop.previews.size(), std::size_t{1});
    QVERIFY(desktop.notices.isEmpty());
    QCOMPARE(folder.Read("a.txt"), std::string("1/100 Axe\r\n"));
    QCOMPARE(form.ProgressBar1->value(), 0);

    desktop.apply = true;
    // N5 is still checked, so the preview comes first again. The result is 1/200 and not 1/400,
    // since the declined run wrote nothing.
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(folder.Read("a.txt"), std::string("1/200 Axe\r\n"));
    QCOMPARE(desktop.notices.size(), 1);
    QVERIFY(desktop.notices[0].startsWith("修改完成"));
  }

  // The dialog itself: the summary, a row a changed file, and the chosen
  // file's lines, removed in red and added in green.
  void previewDialog() {
    CommandPreview preview;
    preview.summary = "预览：以下是将要做的修改，还没有改动任何文件";
    preview.ready = preview.applicable = true;
    // Each line is a sign, a line number and the text; the dialog shows {'-', 2, "1/100 斧头"} as
    // "-2  1/100 斧头".
    preview.files.push_back({"鸡.txt",
                             droptable::FileEncoding::Utf8,
                             {{'-', 2, "1/100 斧头"}, {'+', 2, "1/200 斧头"}}});
    preview.files.push_back({"a.txt", droptable::FileEncoding::Gbk, {{'+', 4, "1/9 Axe"}}});
    PreviewDialog dialog(preview, nullptr);
    QCOMPARE(dialog.summary->text(), QString::fromStdString(preview.summary));
    QVERIFY(dialog.apply->isEnabled());
    QCOMPARE(dialog.files->count(), 2);
    // No row has been chosen yet, so the dialog must select the first file by itself when it
    // opens.
    QCOMPARE(dialog.lines->count(), 2);
    QCOMPARE(dialog.lines->item(0)->text(), QString("-2  1/100 斧头"));
    QCOMPARE(dialog.lines->item(0)->foreground().color(), QColor(176, 0, 0));
    QCOMPARE(dialog.lines->item(1)->foreground().color(), QColor(0, 128, 0));
    dialog.files->setCurrentRow(1);
    // The list is replaced, not extended: one line and not three.
    QCOMPARE(dialog.lines->count(), 1);
    QCOMPARE(dialog.lines->item(0)->text(), QString("+4  1/9 Axe"));
    QVERIFY(dialog.isSizeGripEnabled());
  }

  // A folder dropped from the file manager fills the folder field, with its
  // closing separator; a file, with its folder.
  void aDroppedFolderFillsTheFolderField() {
    TempFolder folder;
    folder.Write("a.txt", "1/5 Axe\n");
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    QString dir = Folder(folder);
    // Drops the closing separator, so that the field's text can only match if the window puts it
    // back.
    dir.chop(1);
    // On the window, and on the folder field itself, whose text it replaces
    // (a file manager's drag also carries the path as text).
    for (QWidget* target : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.Edit6)})
      for (const QString& dropped : {dir, Folder(folder) + "a.txt"}) {
        // Reset in each of the four rounds, or the right text left by the round before would let a
        // drop that does nothing pass.
        form.Edit6->setText("elsewhere/");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dropped)});
        data.setText(dropped);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        // In a real drag, a widget that refuses the enter event gets no drop. sendEvent delivers
        // the drop regardless, so the acceptance is checked by itself.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        QCOMPARE(form.Edit6->text(), Folder(folder));
      }
  }

  // The find dialog: a search fills the table, the chance column sorts from
  // the most common to the rarest, and a double-click lists the monster.
  void findDialog() {
    // Answers with fixed rows and records what it was asked, so the test sees exactly what the
    // dialog passes on.
    struct Handler : WindowFace::FindHandler {
      FoundRows Search(const std::string& item) override {
        searched.push_back(item);
        return {"查找的爆率目录：/srv/drops/",
                {{"鸡", "1/5", "", "1/5 金创药", "鸡.txt:4"},
                 {"狼", "1/30", "", "1/30 金创药", "狼.txt:1"}},
                {"鸡", "狼"},
                "怪物 2 个",
                {}};
      }
      std::string AddMonster(const std::string& monster) override {
        added.push_back(monster);
        return "已把「" + monster + "」加到怪物列表";
      }
      std::vector<std::string> searched, added;
    } handler;
    FindDialog dialog(handler, nullptr);
    dialog.item->setText("金创药");
    QTest::mouseClick(dialog.find, Qt::LeftButton);
    QCOMPARE(handler.searched, std::vector<std::string>{"金创药"});
    QCOMPARE(dialog.table->rowCount(), 2);
    // By the chance, not by its text ("1/30" before "1/5").
    QCOMPARE(dialog.table->item(0, 1)->text(), QString("1/5"));
    QCOMPARE(dialog.message->text(), QString("怪物 2 个"));
    QCOMPARE(dialog.folder->text(), QString("查找的爆率目录：/srv/drops/"));
    dialog.table->sortItems(1, Qt::DescendingOrder);  // the rarest first
    QCOMPARE(dialog.table->item(0, 1)->text(), QString("1/30"));
    // After the sort, row 0 shows 狼, while the first row of the search result is 鸡. The monster
    // must therefore be read from the row as shown, whichever column was clicked.
    emit dialog.table->cellDoubleClicked(0, 2);
    QCOMPARE(handler.added, std::vector<std::string>{"狼"});
    QCOMPARE(dialog.added->text(), QString("已把「狼」加到怪物列表"));
    QTest::mouseClick(dialog.find, Qt::LeftButton);
    QVERIFY(dialog.added->text().isEmpty());  // a new search, nothing added from it yet
  }

  // The history table: 撤销到这里 is enabled once a row is chosen, and
  // names the row it was pressed on.
  void historyDialog() {
    HistoryTable shown;
    shown.folder = "爆率目录：/srv/drops/";
    shown.rows = {{"2026-12-18 10:00:00", "调整全部爆率 倍率 2", "12", "60"},
                  {"2026-12-18 09:00:00", "全部添加 1/300 「金创药」", "12", "12"}};
    HistoryDialog dialog(shown, nullptr);
    QCOMPARE(dialog.table->rowCount(), 2);
    QCOMPARE(dialog.table->item(1, 1)->text(), QString("全部添加 1/300 「金创药」"));
    QCOMPARE(dialog.folder->text(), QString("爆率目录：/srv/drops/"));
    QVERIFY(!dialog.undoBack->isEnabled());
    dialog.table->selectRow(1);
    QVERIFY(dialog.undoBack->isEnabled());
    QTest::mouseClick(dialog.undoBack, Qt::LeftButton);
    // The choice is an index into the rows given to the dialog, so 1 means the older command.
    QCOMPARE(dialog.chosen(), std::optional<std::size_t>(1));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }

  // The monster name field offers the folder's monsters once it has the
  // focus, and draws a name without a drop file in red at once.
  void monsterNamesOffered() {
    TempFolder folder;
    folder.Write("wolf.txt", "1/5 Axe\n");
    folder.Write("hen.txt", "1/5 Axe\n");
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.Edit6->setText(Folder(folder));
    // The window is not shown and so cannot get the focus by itself; the event is sent directly to
    // fill the completer.
    QFocusEvent focus(QEvent::FocusIn);
    QCoreApplication::sendEvent(form.Edit7, &focus);
    auto* model = qobject_cast<QStringListModel*>(form.Edit7->completer()->model());
    QVERIFY(model);
    // Sorted and without ".txt", although wolf was written first.
    QCOMPARE(model->stringList(), (QStringList{"hen", "wolf"}));
    // Read before anything is typed, because the usual text colour depends on the style and cannot
    // be written down as a number.
    const QColor normal = form.Edit7->palette().color(QPalette::Text);
    QTest::keyClicks(form.Edit7, "bear");
    QCOMPARE(form.Edit7->palette().color(QPalette::Text), QColor(176, 0, 0));
    QCOMPARE(form.Label17->text(), QString("没有「bear」的爆率文件"));
    form.Edit7->setText("wolf");
    QCOMPARE(form.Edit7->palette().color(QPalette::Text), normal);
    QVERIFY(form.Label17->text().isEmpty());
    form.Edit7->setText("bear");
    QTest::mouseClick(form.Button4, Qt::LeftButton);  // added all the same
    QCOMPARE(form.ListBox1->count(), 1);
    // The field is emptied for the next name, and keeps the focus.
    QVERIFY(form.Edit7->text().isEmpty());
    QVERIFY(form.Label17->text().isEmpty());
    // A name listed already: selected, and said below the list.
    form.Edit7->setText("wolf");
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    form.Edit7->setText("wolf");
    QCOMPARE(form.Label17->text(), QString("已在列表中"));
    // The list is now bear, wolf. Moving the selection to row 0 makes sure that row 1 below was
    // selected by the click and not left over from the add.
    form.ListBox1->setCurrentRow(0);
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    QCOMPARE(form.ListBox1->count(), 2);
    QCOMPARE(form.ListBox1->currentRow(), 1);
    // A name that was refused stays in the field, unlike one that was added.
    QCOMPARE(form.Edit7->text(), QString("wolf"));
  }

  void progressEndStates() {
    TempFolder empty;
    FakeDesktop desktop;
    TForm1 form(desktop.Services());
    form.Edit6->setText(Folder(empty));
    form.Edit1->setText("2");
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.ProgressBar1->value(), 0);  // no drop file

    form.Edit4->setText("5");
    form.Edit5->setText("Axe");
    // Put straight into the list, without the name field, for a monster that has no file yet.
    form.ListBox1->addItem("Hen");
    QTest::mouseClick(form.Button9, Qt::LeftButton);
    QCOMPARE(form.ProgressBar3->value(), 0);  // no listed file exists
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(form.ProgressBar3->value(), 100);  // set when the command returns

    empty.Write("Hen.txt", "1/5 Axe\n");
    // The add before left the bar at 100, so without this reset the next check would prove
    // nothing.
    form.ProgressBar3->setValue(0);
    QTest::mouseClick(form.Button9, Qt::LeftButton);
    QCOMPARE(form.ProgressBar3->value(), 100);
    // Its only entry is removed, and the file stays, with no bytes in it.
    QCOMPARE(empty.Read("Hen.txt"), std::string(""));
  }
};

}  // namespace droprate::window::qt

// Supplies main with the application object that widgets need before they are made. The .moc file
// is included below because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same file.
QTEST_MAIN(droprate::window::qt::CommandHandlersTest)
#include "command_handlers_test.moc"
