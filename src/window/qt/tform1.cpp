#include "window/qt/tform1.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <variant>

#include "resources/app_icon.h"
#include "texts/texts.h"
#include "window/drop_dir_field.h"
#include "window/maker_info.h"
#include "window/monster_list.h"
#include "window/qt/link_label.h"
#include "window/qt/number_keys.h"
#include "window/window_logic.h"

namespace droprate::window::qt {

namespace {

constexpr int kClientWidth = 440;
constexpr int kClientHeight = 548;
constexpr int kListItemHeight = 12;

template <class Widget>
Widget* Place(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* widget = new Widget(parent);
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, QRect bounds, const QString& text) {
  auto* label =
      Place<QLabel>(parent, name, bounds.x(), bounds.y(), bounds.width(), bounds.height());
  label->setText(text);
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect bounds) {
  return Place<QLineEdit>(parent, name, bounds.x(), bounds.y(), bounds.width(), bounds.height());
}

QPushButton* MakeButton(QWidget* parent, const char* name, QRect bounds, const QString& text) {
  auto* button =
      Place<QPushButton>(parent, name, bounds.x(), bounds.y(), bounds.width(), bounds.height());
  button->setText(text);
  // Enter on a focused button presses it, as Windows has it.
  button->setAutoDefault(true);
  return button;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, QRect bounds, const QString& title) {
  auto* group =
      Place<QGroupBox>(parent, name, bounds.x(), bounds.y(), bounds.width(), bounds.height());
  group->setTitle(title);
  return group;
}

QProgressBar* MakeBar(QWidget* parent, const char* name, QRect bounds) {
  auto* bar =
      Place<QProgressBar>(parent, name, bounds.x(), bounds.y(), bounds.width(), bounds.height());
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  return bar;
}

// A yellow open folder, 16 × 16, on a transparent background.
QIcon OpenFolderIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QColor outline(128, 96, 0);
  painter.setPen(outline);
  painter.setBrush(QColor(230, 190, 60));
  painter.drawPolygon(QPolygon(
      {QPoint(1, 3), QPoint(6, 3), QPoint(7, 5), QPoint(13, 5), QPoint(13, 13), QPoint(1, 13)}));
  painter.setBrush(QColor(255, 228, 110));
  painter.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
  return QIcon(pixmap);
}

QIcon AppIcon() {
  QIcon icon;
  for (const IconImage& image : AppIconImages()) {
    QPixmap pixmap;
    if (pixmap.loadFromData(image.png, static_cast<uint>(image.size), "PNG"))
      icon.addPixmap(pixmap);
  }
  return icon;
}

// Rows of the monster list are as high as the form designer made them.
class FixedHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kListItemHeight};
  }
};

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

// While a file command runs, the window repaints its progress but drops
// whatever the user clicks or types; nothing queued runs once it is over.
class BusyScope {
 public:
  BusyScope(QObject* filter, bool& busy) : filter_(filter), busy_(busy) {
    busy_ = true;
    qApp->installEventFilter(filter_);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyScope() {
    QCoreApplication::processEvents();  // delivers queued input to the filter, which drops it
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(filter_);
    busy_ = false;
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  QObject* filter_;
  bool& busy_;
};

constexpr qint64 kRepaintIntervalMs = 40;

}  // namespace

TForm1::TForm1(WindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("爆率调整工具(内部使用)-V2.0  Velmora ") +
                 QLatin1String(window::kMakerUrl));
  // The menu bar sits above the designed client area, which keeps its size
  // and every control's place; the window grows by the bar's height.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  layout->setMenuBar(MainMenu1);
  ClientArea = new QWidget(this);
  ClientArea->setObjectName(QStringLiteral("ClientArea"));
  ClientArea->setMinimumSize(kClientWidth, kClientHeight);
  layout->addWidget(ClientArea);
  QFont font;
  font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(12);
  setFont(font);
  setWindowIcon(AppIcon());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  CreateControls();
  CreateMenu();
  SetTabOrder();
  ConnectHandlers();
  FormCreate();
  const int height = kClientHeight + MainMenu1->sizeHint().height();
  resize(kClientWidth, height);
  setMinimumSize(kClientWidth, height);
  layout->activate();  // places the bar and the client area before the window is first shown
}

void TForm1::CreateMenu() {
  // Only the menu's own letters: Ctrl+Z stays the fields' own undo.
  N2 = MainMenu1->addMenu(QStringLiteral("编辑(&E)"));
  N2->setObjectName(QStringLiteral("N2"));
  N3 = N2->addAction(QStringLiteral("撤销上次修改(&U)"));
  N3->setObjectName(QStringLiteral("N3"));
  N4 = N2->addAction(QStringLiteral("修改历史(&H)…"));
  N4->setObjectName(QStringLiteral("N4"));
}

void TForm1::CreateControls() {
  Label7 = MakeLabel(ClientArea, "Label7", {24, 12, 73, 13}, QStringLiteral("爆率目录："));
  GroupBox1 = MakeGroup(ClientArea, "GroupBox1", {8, 36, 425, 74}, QStringLiteral("全局爆率调整"));
  GroupBox2 =
      MakeGroup(ClientArea, "GroupBox2", {8, 114, 425, 75}, QStringLiteral("单一物品爆率调整"));
  GroupBox3 = MakeGroup(ClientArea, "GroupBox3", {8, 276, 425, 249},
                        QStringLiteral("向列表中的怪物新增或删除物品爆率"));
  Edit6 = MakeEdit(ClientArea, "Edit6", {80, 9, 329, 20});
  GroupBox4 = MakeGroup(ClientArea, "GroupBox4", {7, 194, 425, 76},
                        QStringLiteral("向所有怪物新增或删除物品爆率"));
  Button1s = Place<QToolButton>(ClientArea, "Button1s", 410, 8, 23, 22);
  Button1s->setAutoRaise(true);
  Button1s->setIcon(OpenFolderIcon());
  Button1s->setIconSize({16, 16});
  Button1s->setFocusPolicy(Qt::NoFocus);
  Button1s->setToolTip(QString::fromUtf8(texts::kFolderButtonTip));
  Label9 = Place<LinkLabel>(ClientArea, "Label9", 16, 527, 113, 14);
  Label9->setText(QString::fromStdString(window::MakerLinkText()));
  Label9->setCursor(Qt::PointingHandCursor);
  QFont linkFont = Label9->font();
  linkFont.setUnderline(true);
  Label9->setFont(linkFont);
  QPalette linkPalette = Label9->palette();
  linkPalette.setColor(QPalette::WindowText, Qt::blue);
  Label9->setPalette(linkPalette);
  Label10 = MakeLabel(ClientArea, "Label10", {136, 530, 105, 12},
                      QString::fromUtf8(window::kMakerContact));
  Label16 = MakeLabel(ClientArea, "Label16", {240, 528, 180, 12},
                      QString::fromUtf8(window::kMakerAdvert));
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  N1 = PopupMenu1->addAction(QStringLiteral("删除..."));
  N1->setObjectName(QStringLiteral("N1"));

  Label15 =
      MakeLabel(GroupBox1, "Label15", {80, 0, 120, 12}, QStringLiteral("(全部怪物、全部物品)"));
  Label1 = MakeLabel(GroupBox1, "Label1", {8, 24, 41, 13}, QStringLiteral("倍率："));
  Edit1 = MakeEdit(GroupBox1, "Edit1", {48, 20, 81, 20});
  Label11 = MakeLabel(GroupBox1, "Label11", {144, 24, 273, 12},
                      QStringLiteral("说明：如原爆率为1/100  修改后为1/(100×倍率)"));
  Button1 = MakeButton(GroupBox1, "Button1", {328, 42, 81, 25}, QStringLiteral("开始调整"));
  ProgressBar1 = MakeBar(GroupBox1, "ProgressBar1", {8, 52, 313, 9});

  Label2 = MakeLabel(GroupBox2, "Label2", {8, 24, 41, 13}, QStringLiteral("倍率："));
  Edit2 = MakeEdit(GroupBox2, "Edit2", {48, 20, 81, 20});
  Label3 = MakeLabel(GroupBox2, "Label3", {144, 24, 81, 13}, QStringLiteral("物品的名称："));
  Edit3 = MakeEdit(GroupBox2, "Edit3", {216, 20, 193, 20});
  Button2 = MakeButton(GroupBox2, "Button2", {328, 44, 83, 25}, QStringLiteral("开始调整"));
  ProgressBar2 = MakeBar(GroupBox2, "ProgressBar2", {8, 52, 313, 9});

  Label12 = MakeLabel(GroupBox4, "Label12", {8, 24, 41, 13}, QStringLiteral("爆率："));
  Label13 = MakeLabel(GroupBox4, "Label13", {46, 24, 17, 13}, QStringLiteral("1/"));
  Button7 = MakeButton(GroupBox4, "Button7", {304, 44, 50, 25}, QStringLiteral("新增"));
  Edit8 = MakeEdit(GroupBox4, "Edit8", {60, 20, 69, 20});
  Label14 = MakeLabel(GroupBox4, "Label14", {144, 24, 81, 13}, QStringLiteral("物品的名称："));
  Edit9 = MakeEdit(GroupBox4, "Edit9", {216, 20, 193, 20});
  Button8 = MakeButton(GroupBox4, "Button8", {360, 44, 50, 25}, QStringLiteral("删除"));
  ProgressBar4 = MakeBar(GroupBox4, "ProgressBar4", {8, 52, 289, 9});

  Label4 = MakeLabel(GroupBox3, "Label4", {8, 24, 41, 13}, QStringLiteral("爆率："));
  Label8 = MakeLabel(GroupBox3, "Label8", {46, 24, 17, 13}, QStringLiteral("1/"));
  Edit4 = MakeEdit(GroupBox3, "Edit4", {60, 20, 69, 20});
  Label5 = MakeLabel(GroupBox3, "Label5", {144, 24, 81, 13}, QStringLiteral("物品的名称："));
  Edit5 = MakeEdit(GroupBox3, "Edit5", {216, 20, 193, 20});
  Label6 = MakeLabel(GroupBox3, "Label6", {8, 52, 129, 13}, QStringLiteral("要添加到的怪物名字："));
  Edit7 = MakeEdit(GroupBox3, "Edit7", {128, 48, 161, 20});
  Button4 = MakeButton(GroupBox3, "Button4", {288, 46, 38, 25}, QStringLiteral("添加"));
  ListBox1 = Place<QListWidget>(GroupBox3, "ListBox1", 8, 78, 401, 130);
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox1->setSortingEnabled(false);
  ListBox1->setItemDelegate(new FixedHeightDelegate(ListBox1));
  ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  ListBox1->installEventFilter(this);
  Button5 = MakeButton(GroupBox3, "Button5", {372, 46, 38, 25}, QStringLiteral("清空"));
  Button6 = MakeButton(GroupBox3, "Button6", {330, 46, 38, 25}, QStringLiteral("删除"));
  Button3 = MakeButton(GroupBox3, "Button3", {304, 216, 50, 25}, QStringLiteral("新增"));
  Button9 = MakeButton(GroupBox3, "Button9", {360, 216, 50, 25}, QStringLiteral("删除"));
  ProgressBar3 = MakeBar(GroupBox3, "ProgressBar3", {8, 226, 289, 9});

  for (QLineEdit* edit : {Edit1, Edit2, Edit4, Edit8}) {
    // Every typed character goes through the key filter, none through an input method.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->installEventFilter(this);
  }
}

void TForm1::SetTabOrder() {
  QWidget* const order[] = {Edit1,   Button1, Edit2,   Edit3,    Button2, Edit4,   Edit5,
                            Button3, Edit7,   Button4, ListBox1, Button5, Button6, Button9,
                            Edit6,   Button7, Edit8,   Edit9,    Button8};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TForm1::ConnectHandlers() {
  connect(Button1s, &QToolButton::clicked, this, &TForm1::Button1sClick);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
  connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Button9, &QPushButton::clicked, this, &TForm1::Button9Click);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(Edit7, &QLineEdit::returnPressed, this, &TForm1::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(Button6, &QPushButton::clicked, this, &TForm1::N1Click);
  connect(N1, &QAction::triggered, this, &TForm1::N1Click);
  connect(Label9, &LinkLabel::clicked, this, &TForm1::Label9Click);
  connect(N3, &QAction::triggered, this, &TForm1::N3Click);
  connect(N4, &QAction::triggered, this, &TForm1::N4Click);
  connect(ListBox1, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(at)); });
}

QString TForm1::ProgramFolder() {
  QString folder = QCoreApplication::applicationDirPath();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

QString TForm1::DefaultFolder() {
  QString start = QDir::currentPath();
  if (!start.endsWith(QLatin1Char('/'))) start += QLatin1Char('/');
  const QString program = ProgramFolder();
  return QString::fromStdString(window::DefaultDropFolder(
      program.toStdString(), start.toStdString(), QFileInfo(program).isWritable()));
}

void TForm1::FormCreate() { Edit6->setText(DefaultFolder()); }

void TForm1::Button1sClick() {
  QString folder = services_.chooseFolder(this, QString::fromUtf8(texts::kChooseFolderPrompt));
  if (folder.isEmpty()) return;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  Edit6->setText(folder);
}

void TForm1::Button4Click() {
  const auto change = window::AddMonster(ListItems(), Edit7->text().toStdString());
  if (change.notice) {
    ShowNotice(QString::fromStdString(*change.notice));
    return;
  }
  SetListItems(change.list);
}

void TForm1::Button5Click() { SetListItems({}); }

void TForm1::N1Click() {
  const int row = ListBox1->currentRow();
  const bool selected = row >= 0 && ListBox1->item(row)->isSelected();
  SetListItems(window::DeleteMonster(
      ListItems(), selected ? std::optional(static_cast<std::size_t>(row)) : std::nullopt));
}

std::vector<std::string> TForm1::ListItems() const {
  std::vector<std::string> items;
  for (int i = 0; i < ListBox1->count(); ++i)
    items.push_back(ListBox1->item(i)->text().toStdString());
  return items;
}

void TForm1::SetListItems(const std::vector<std::string>& items) {
  // Adding keeps the rows there are, so a selection stays where it was.
  const bool grows = static_cast<int>(items.size()) > ListBox1->count();
  if (grows) {
    for (std::size_t i = ListBox1->count(); i < items.size(); ++i)
      ListBox1->addItem(QString::fromStdString(items[i]));
    // The name just added is the one to see.
    ListBox1->setCurrentRow(ListBox1->count() - 1);
    ListBox1->scrollToItem(ListBox1->currentItem());
    return;
  }
  ListBox1->clear();
  for (const std::string& item : items) ListBox1->addItem(QString::fromStdString(item));
}

void TForm1::Label9Click() {
  const QUrl url{QString::fromLatin1(window::kMakerUrl)};
  if (!services_.openUrl(url)) ShowNotice(QString::fromStdString(window::LinkNotOpenedNotice()));
}

void TForm1::ShowNotice(const QString& text, const QString& details) {
  services_.showNotice(this, text, details);
}

bool TForm1::Edit1KeyPress(QLineEdit* edit, QKeyEvent* event) {
  return FilterNumberKey(NumberKind::Factor, *event, *edit);
}

bool TForm1::Edit8KeyPress(QLineEdit* edit, QKeyEvent* event) {
  return FilterNumberKey(NumberKind::Rate, *event, *edit);
}

void TForm1::Button1Click() { RunFileCommand(droptable::Command::ScaleAll, ProgressBar1); }
void TForm1::Button2Click() { RunFileCommand(droptable::Command::ScaleItem, ProgressBar2); }
void TForm1::Button7Click() { RunFileCommand(droptable::Command::AddToAll, ProgressBar4); }
void TForm1::Button8Click() { RunFileCommand(droptable::Command::RemoveFromAll, ProgressBar4); }
void TForm1::Button3Click() { RunFileCommand(droptable::Command::AddToListed, ProgressBar3); }
void TForm1::Button9Click() { RunFileCommand(droptable::Command::RemoveFromListed, ProgressBar3); }

window::WindowFields TForm1::Fields() const {
  const auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
  return {text(Edit6), text(Edit1), text(Edit2), text(Edit3), text(Edit4),
          text(Edit5), text(Edit8), text(Edit9), ListItems()};
}

window::ProgramPlace TForm1::Program() const {
  return {DefaultFolder().toStdString(), QCoreApplication::applicationFilePath().toStdString()};
}

void TForm1::RunFileCommand(droptable::Command command, QProgressBar* bar) {
  bar->setRange(0, 100);
  window::CommandOutcome outcome;
  {
    BusyScope busy(this, busy_);
    outcome = window::RunFileCommand(command, Fields(), Program(), disk_,
                                     [&](int position) { ShowProgress(bar, position); });
  }
  DropDir = outcome.dropDir;
  ShowOutcome(outcome);
}

void TForm1::ShowOutcome(window::CommandOutcome& outcome) {
  {
    // The folder is let go first: no open notice holds it.
    BusyScope busy(this, busy_);
    window::Finish(outcome);
  }
  if (outcome.folderField) Edit6->setText(QString::fromStdString(*outcome.folderField));
  if (outcome.error)
    services_.showError(this, QString::fromStdString(outcome.error->caption),
                        QString::fromStdString(outcome.error->text));
  else if (outcome.notice)
    ShowNotice(QString::fromStdString(outcome.notice->text),
               QString::fromStdString(outcome.notice->details));
}

void TForm1::N3Click() {
  window::UndoQuestion asked;
  {
    BusyScope busy(this, busy_);  // opening the journal may first put an interrupted command right
    asked = window::AskUndo(Fields(), Program(), disk_);
  }
  if (asked.question.empty()) {
    ShowOutcome(asked.outcome);
    return;
  }
  if (asked.outcome.folderField) Edit6->setText(QString::fromStdString(*asked.outcome.folderField));
  if (!services_.ask(this, QString::fromStdString(asked.question))) {
    window::Finish(asked.outcome);
    return;
  }
  window::CommandOutcome outcome;
  {
    BusyScope busy(this, busy_);
    outcome = window::UndoLastCommand(asked, Program());
  }
  ShowOutcome(outcome);
}

void TForm1::N4Click() {
  window::CommandOutcome outcome;
  {
    BusyScope busy(this, busy_);
    outcome = window::ShowHistory(Fields(), Program(), disk_);
  }
  ShowOutcome(outcome);
}

void TForm1::ShowProgress(QProgressBar* bar, int value) {
  bar->setValue(value);
  LetWindowRepaint(value == 100);
}

void TForm1::LetWindowRepaint(bool now) {
  if (!busy_) return;
  // Repainting costs more than a small file.
  if (!now && sinceRepaint_.isValid() && sinceRepaint_.elapsed() < kRepaintIntervalMs) return;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  sinceRepaint_.restart();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (busy_ && IsUserInput(event->type())) return true;
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == Edit1 || watched == Edit2)
      return Edit1KeyPress(static_cast<QLineEdit*>(watched), key);
    if (watched == Edit4 || watched == Edit8)
      return Edit8KeyPress(static_cast<QLineEdit*>(watched), key);
    if (watched == ListBox1 && key->key() == Qt::Key_Delete) {
      N1Click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (const QScreen* shown = screen()) {
    // Centred within the area windows may use; a window taller than that
    // area keeps its title bar on the screen.
    const QRect area = shown->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    if (frame.top() < area.top()) frame.moveTop(area.top());
    if (frame.left() < area.left()) frame.moveLeft(area.left());
    move(frame.topLeft());
  }
}

}  // namespace droprate::window::qt
