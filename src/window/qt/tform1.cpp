#include "window/qt/tform1.h"

#include <QAction>
#include <QApplication>
#include <QCompleter>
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
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <map>
#include <variant>

#include "resources/app_icon.h"
#include "texts/texts.h"
#include "window/drop_dir_field.h"
#include "window/maker_info.h"
#include "window/monster_list.h"
#include "window/qt/link_label.h"
#include "window/qt/number_keys.h"
#include "window/window_layout.h"
#include "window/window_logic.h"

namespace droprate::window::qt {

namespace {

QRect RectOf(const window::Bounds& bounds) {
  return {bounds.left, bounds.top, bounds.width, bounds.height};
}

QColor ColourOf(const window::Colour& colour) {
  return QColor(colour.red, colour.green, colour.blue);
}

// The role of one of the window's controls, by its object name; None for
// any other object.
window::Role RoleOf(const QObject& object) {
  const QByteArray name = object.objectName().toUtf8();
  for (const window::ControlSpec& control : window::Controls())
    if (control.name == std::string_view(name.constData(), name.size())) return control.role;
  return window::Role::None;
}

// The folder button's picture, on a transparent background, drawn for the
// pixels it will take: at scale (the window's over Qt's own) on a screen of
// that device pixel ratio, so that it is never a small picture stretched.
QIcon OpenFolderIcon(double scale = 1.0, double pixelRatio = 1.0) {
  const window::FolderPicture& drawn = window::kFolderPicture;
  const double pixels = scale * pixelRatio;
  const int size = window::Scaled(drawn.kSize, pixels);
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const auto polygon = [pixels](const auto& points) {
    QPolygon polygon;
    for (const window::Point& point : points)
      polygon << QPoint(window::Scaled(point.x, pixels), window::Scaled(point.y, pixels));
    return polygon;
  };
  QPen outline(ColourOf(drawn.outline));
  outline.setWidth(std::max(1, window::Scaled(1, pixels)));
  painter.setPen(outline);
  painter.setBrush(ColourOf(drawn.back));
  painter.drawPolygon(polygon(drawn.folder));
  painter.setBrush(ColourOf(drawn.front));
  painter.drawPolygon(polygon(drawn.flap));
  painter.end();
  pixmap.setDevicePixelRatio(pixelRatio);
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

// Rows of the monster list are as high as the form designer made them, at
// the window's scale.
class FixedHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), height};
  }
  int height = window::kListItemHeight;
};

// What a window manager's frame adds around the window, until the window is
// shown and its frame known: a caption and thin borders.
constexpr QSize kFrameGuess{8, 38};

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

}  // namespace

// While a command runs, the window repaints its progress but drops whatever
// the user clicks or types; nothing queued runs once it is over.
class TForm1::BusyScope {
 public:
  explicit BusyScope(QObject* filter) : filter_(filter) {
    qApp->installEventFilter(filter_);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~BusyScope() {
    QCoreApplication::processEvents();  // delivers queued input to the filter, which drops it
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(filter_);
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  QObject* filter_;
};

namespace {

constexpr qint64 kRepaintIntervalMs = 40;

}  // namespace

TForm1::TForm1(WindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromStdString(window::Caption()));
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
  layout->addWidget(ClientArea);
  QFont font;
  // The designed face first; where it is missing, the same face by its
  // English names, then the CJK faces a Linux desktop has.
  font.setFamilies({QString::fromUtf8(window::kFontFamily), QStringLiteral("SimSun"),
                    QStringLiteral("NSimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(window::kFontPixels);
  setFont(font);
  setWindowIcon(AppIcon());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setAcceptDrops(true);

  CreateMenu();
  CreateControls();
  face_ = std::make_unique<Face>(*this);
  controller_ = std::make_unique<window::WindowController>(*face_, services_.startDetached);
  ConnectHandlers();
  FormCreate();
  // Also places the bar and the client area before the window is first shown.
  SetScale(FittingScale(QGuiApplication::primaryScreen(), kFrameGuess));
}

double TForm1::FittingScale(const QScreen* screen, QSize frame) const {
  if (!screen) return 1.0;
  // Qt scales by the screen's own factor; the design is made smaller only
  // where the window would not fit the screen's work area, in its pixels.
  const double ratio = screen->devicePixelRatio();
  const QSize area = screen->availableGeometry().size() * ratio;
  const QSize around = (frame + QSize(0, MainMenu1->sizeHint().height())) * ratio;
  return window::FittingScale(ratio, {around.width(), around.height()},
                              {area.width(), area.height()}) /
         ratio;
}

void TForm1::SetScale(double scale) {
  scale_ = scale;
  QFont scaled = font();
  scaled.setPixelSize(window::Scaled(window::kFontPixels, scale));
  setFont(scaled);
  for (const window::ControlSpec& control : window::Controls()) {
    auto* widget = ClientArea->findChild<QWidget*>(QString::fromUtf8(control.name));
    widget->setGeometry(RectOf(window::Scaled(control.bounds, scale)));
  }
  const int picture = window::Scaled(window::FolderPicture::kSize, scale);
  Button1s->setIconSize({picture, picture});
  Button1s->setIcon(OpenFolderIcon(scale, devicePixelRatioF()));
  static_cast<FixedHeightDelegate*>(ListBox1->itemDelegate())->height =
      window::Scaled(window::kListItemHeight, scale);
  const QSize client(window::Scaled(window::kClientWidth, scale),
                     window::Scaled(window::kClientHeight, scale));
  ClientArea->setMinimumSize(client);
  const QSize whole = client + QSize(0, MainMenu1->sizeHint().height());
  setMinimumSize(whole);
  resize(whole);
  if (layout()) layout()->activate();
}

TForm1::~TForm1() = default;

void TForm1::CreateMenu() {
  const auto text = [](const window::MenuItemSpec& item) { return QString::fromUtf8(item.text); };
  const auto name = [](const window::MenuItemSpec& item) { return QString::fromUtf8(item.name); };
  // Only the menu's own letters: Ctrl+Z stays the fields' own undo.
  N2 = MainMenu1->addMenu(text(window::kEditMenu));
  N2->setObjectName(name(window::kEditMenu));
  N3 = N2->addAction(text(window::kUndoItem));
  N3->setObjectName(name(window::kUndoItem));
  N4 = N2->addAction(text(window::kHistoryItem));
  N4->setObjectName(name(window::kHistoryItem));
  N2->addSeparator();
  // Not remembered: the tool keeps no settings.
  N5 = N2->addAction(text(window::kPreviewItem));
  N5->setObjectName(name(window::kPreviewItem));
  N5->setCheckable(true);
  N6 = MainMenu1->addMenu(text(window::kViewMenu));
  N6->setObjectName(name(window::kViewMenu));
  N7 = N6->addAction(text(window::kFindItem));
  N7->setObjectName(name(window::kFindItem));
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QString::fromUtf8(window::kListMenuName));
  N1 = PopupMenu1->addAction(text(window::kDeleteMonsterItem));
  N1->setObjectName(name(window::kDeleteMonsterItem));
}

QWidget* TForm1::MakeControl(const window::ControlSpec& control, QWidget* parent) {
  const QString text = QString::fromStdString(window::TextOf(control));
  QWidget* made = nullptr;
  switch (control.kind) {
    case window::ControlKind::Label:
      made = new QLabel(text, parent);
      break;
    case window::ControlKind::Link: {
      auto* link = new LinkLabel(parent);
      link->setText(text);
      link->setCursor(Qt::PointingHandCursor);
      // Only the underline is its own: face and size follow the window's.
      QFont underlined;
      underlined.setUnderline(true);
      link->setFont(underlined);
      // Drawn in the palette's link colour: a label on the window's button
      // face would otherwise draw in the role that goes with it, button text,
      // whatever colour its window text has.
      QPalette linkPalette = link->palette();
      linkPalette.setColor(QPalette::Link, ColourOf(window::kLinkColour));
      link->setPalette(linkPalette);
      link->setForegroundRole(QPalette::Link);
      made = link;
      break;
    }
    case window::ControlKind::Edit:
      made = new QLineEdit(text, parent);
      break;
    case window::ControlKind::Button: {
      auto* button = new QPushButton(text, parent);
      // Enter on a focused button presses it, as Windows has it.
      button->setAutoDefault(true);
      made = button;
      break;
    }
    case window::ControlKind::FolderButton: {
      auto* button = new QToolButton(parent);
      button->setAutoRaise(true);
      button->setIcon(OpenFolderIcon());
      button->setIconSize({window::FolderPicture::kSize, window::FolderPicture::kSize});
      button->setFocusPolicy(Qt::NoFocus);
      button->setToolTip(QString::fromUtf8(texts::kFolderButtonTip));
      made = button;
      break;
    }
    case window::ControlKind::GroupBox:
      made = new QGroupBox(text, parent);
      break;
    case window::ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(parent);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      made = bar;
      break;
    }
    case window::ControlKind::ListBox: {
      auto* list = new QListWidget(parent);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setSortingEnabled(false);
      list->setItemDelegate(new FixedHeightDelegate(list));
      list->setContextMenuPolicy(Qt::CustomContextMenu);
      list->installEventFilter(this);
      // A border of whole pixels at every scale: the style's own frame loses
      // its top line at 125 %, where a logical pixel is not a device one.
      list->setStyleSheet(
          QStringLiteral("QListWidget { border: 1px solid palette(mid); padding: 1px; }"));
      made = list;
      break;
    }
  }
  made->setObjectName(QString::fromUtf8(control.name));
  return made;
}

void TForm1::CreateControls() {
  // The group boxes first, as the others sit inside them; the rest from the
  // last to the first, so that those Tab reaches lie above the labels that
  // run under them (Qt stacks a later child above an earlier one).
  const auto controls = window::Controls();
  std::map<std::string_view, QWidget*> made;
  for (const window::ControlSpec& control : controls)
    if (control.kind == window::ControlKind::GroupBox)
      made[control.name] = MakeControl(control, ClientArea);
  for (auto control = controls.rbegin(); control != controls.rend(); ++control)
    if (control->kind != window::ControlKind::GroupBox)
      made[control->name] =
          MakeControl(*control, control->parent.empty() ? ClientArea : made.at(control->parent));
  QWidget* previous = nullptr;
  for (const window::ControlSpec& control : controls) {
    if (!control.tabStop) continue;
    if (previous) setTabOrder(previous, made.at(control.name));
    previous = made.at(control.name);
  }
  // Given once the window is shown and active.
  made.at(window::FirstFocused().name)->setFocus();

  const auto bind = [&](auto*& member, std::string_view name) {
    member = qobject_cast<std::remove_reference_t<decltype(member)>>(made.at(name));
  };
  bind(Label1, "Label1"), bind(Label2, "Label2"), bind(Label3, "Label3");
  bind(Label4, "Label4"), bind(Label5, "Label5"), bind(Label6, "Label6");
  bind(Label7, "Label7"), bind(Label8, "Label8"), bind(Label9, "Label9");
  bind(Label10, "Label10"), bind(Label11, "Label11"), bind(Label12, "Label12");
  bind(Label13, "Label13"), bind(Label14, "Label14"), bind(Label15, "Label15");
  bind(Label16, "Label16"), bind(Label17, "Label17");
  bind(Edit1, "Edit1"), bind(Edit2, "Edit2"), bind(Edit3, "Edit3"), bind(Edit4, "Edit4");
  bind(Edit5, "Edit5"), bind(Edit6, "Edit6"), bind(Edit7, "Edit7"), bind(Edit8, "Edit8");
  bind(Edit9, "Edit9");
  bind(Button1, "Button1"), bind(Button2, "Button2"), bind(Button3, "Button3");
  bind(Button4, "Button4"), bind(Button5, "Button5"), bind(Button6, "Button6");
  bind(Button7, "Button7"), bind(Button8, "Button8"), bind(Button9, "Button9");
  bind(Button1s, "Button1s");
  bind(GroupBox1, "GroupBox1"), bind(GroupBox2, "GroupBox2"), bind(GroupBox3, "GroupBox3");
  bind(GroupBox4, "GroupBox4");
  bind(ProgressBar1, "ProgressBar1"), bind(ProgressBar2, "ProgressBar2");
  bind(ProgressBar3, "ProgressBar3"), bind(ProgressBar4, "ProgressBar4");
  bind(ListBox1, "ListBox1");

  // The folder's monsters offered as a name is typed, read when the field gets the focus.
  monsterNames_ = new QStringListModel(this);
  auto* completer = new QCompleter(monsterNames_, this);
  completer->setCaseSensitivity(Qt::CaseSensitive);
  completer->setFilterMode(Qt::MatchStartsWith);
  Edit7->setCompleter(completer);
  Edit7->installEventFilter(this);

  // A folder dropped on a field fills the folder field, as one dropped
  // anywhere else on the window does, instead of the field taking its path as text.
  for (QLineEdit* edit : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9})
    edit->setAcceptDrops(false);

  for (QLineEdit* edit : {Edit1, Edit2, Edit4, Edit8}) {
    // Every typed character goes through the key filter, none through an input method.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->installEventFilter(this);
  }
}

void TForm1::ConnectHandlers() {
  for (const window::CommandButton& each : window::CommandButtons())
    connect(findChild<QPushButton*>(QString::fromUtf8(each.button)), &QPushButton::clicked, this,
            [this, command = each.command] { controller_->RunCommand(command); });
  connect(Button1s, &QToolButton::clicked, this, &TForm1::Button1sClick);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(Edit7, &QLineEdit::returnPressed, this, &TForm1::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(Button6, &QPushButton::clicked, this, &TForm1::N1Click);
  connect(N1, &QAction::triggered, this, &TForm1::N1Click);
  connect(Label9, &LinkLabel::clicked, this, &TForm1::Label9Click);
  connect(N3, &QAction::triggered, this, &TForm1::N3Click);
  connect(N4, &QAction::triggered, this, &TForm1::N4Click);
  connect(N7, &QAction::triggered, this, [this] { controller_->Find(); });
  connect(Edit7, &QLineEdit::textChanged, this, [this] { controller_->MonsterNameTyped(); });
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

// The window as the controller sees it (window_controller.h).
class TForm1::Face final : public window::WindowFace {
 public:
  explicit Face(TForm1& form) : form_(form) {}

  window::WindowFields Fields() const override {
    window::WindowFields fields;
    for (const window::ControlSpec& control : window::Controls())
      if (std::string* field = window::FieldOf(fields, control.role))
        *field = form_.findChild<QLineEdit*>(QString::fromUtf8(control.name))->text().toStdString();
    fields.monsters = ListItems();
    return fields;
  }
  window::ProgramPlace Program() const override {
    return {DefaultFolder().toStdString(), QCoreApplication::applicationFilePath().toStdString()};
  }
  droptable::FileSystem& Disk() override { return form_.disk_; }
  void SetBusy(bool busy) override {
    // The flag stays up until the scope has dropped what was queued.
    if (busy) {
      form_.busy_ = true;
      form_.busyScope_ = std::make_unique<BusyScope>(&form_);
    } else {
      form_.busyScope_.reset();
      form_.busy_ = false;
    }
  }
  void SetBar(std::string_view bar, int position) override {
    form_.findChild<QProgressBar*>(QString::fromUtf8(bar))->setValue(position);
    form_.LetWindowRepaint(position == 100);
  }
  void SetFolderField(const std::string& text) override {
    form_.Edit6->setText(QString::fromStdString(text));
  }
  void ShowWorkWindow(const std::string& doing, int position) override {
    const bool opening = !work_;
    if (opening) {
      // Without a cancel button: the work is all or nothing and ends by itself.
      work_ = std::make_unique<QProgressDialog>(&form_);
      work_->setObjectName(QStringLiteral("WorkWindow"));
      work_->setWindowTitle(QString::fromUtf8(texts::kWorkCaption));
      work_->setCancelButton(nullptr);
      // Nor a close, minimise or maximise button, which would cancel nothing.
      work_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
      work_->setWindowModality(Qt::WindowModal);
      work_->setAutoClose(false);
      work_->setAutoReset(false);
      work_->setMinimumDuration(0);
      work_->setRange(0, 100);
      work_->setMinimumWidth(320);
    }
    work_->setLabelText(QString::fromStdString(doing));
    work_->setValue(position);
    if (opening) work_->show();
    form_.LetWindowRepaint(opening || position == 100);
  }
  void CloseWorkWindow() override { work_.reset(); }
  void ShowNotice(const window::Notice& notice) override {
    if (notice.warning)
      form_.services_.showWarning(&form_, QString::fromStdString(notice.text),
                                  QString::fromStdString(notice.details));
    else
      form_.ShowNotice(QString::fromStdString(notice.text), QString::fromStdString(notice.details));
  }
  std::optional<droptable::FileEncoding> AskEncoding(const std::string& question) override {
    return form_.services_.askEncoding(&form_, QString::fromStdString(question));
  }
  void ShowError(const window::ErrorReport& error) override {
    form_.services_.showError(&form_, QString::fromStdString(error.caption),
                              QString::fromStdString(error.text));
  }
  bool Ask(const std::string& question) override {
    return form_.services_.ask(&form_, QString::fromStdString(question));
  }
  std::optional<std::size_t> ShowHistory(const window::HistoryTable& table) override {
    return form_.services_.showHistory(&form_, table);
  }
  void ShowFind(FindHandler& handler) override { form_.services_.showFind(&form_, handler); }
  void SetMonsterNames(const std::vector<std::string>& names) override {
    QStringList list;
    for (const std::string& name : names) list << QString::fromStdString(name);
    form_.monsterNames_->setStringList(list);
  }
  void ShowMonsterHint(const std::string& hint, bool unknown) override {
    // Shown at once: the add still works, for a file made later.
    QPalette palette = form_.Edit7->palette();
    palette.setColor(QPalette::Text, unknown ? ColourOf(window::kUnknownNameColour)
                                             : form_.palette().color(QPalette::Text));
    form_.Edit7->setPalette(palette);
    form_.Label17->setText(QString::fromStdString(hint));
  }
  bool NamesIgnoreCase() const override { return form_.disk_.NamesIgnoreCase(); }
  bool PreviewFirst() const override { return form_.N5->isChecked(); }
  bool ShowPreview(const window::CommandPreview& preview) override {
    return form_.services_.showPreview(&form_, preview);
  }
  std::vector<std::string> ListItems() const override {
    std::vector<std::string> items;
    for (int i = 0; i < form_.ListBox1->count(); ++i)
      items.push_back(form_.ListBox1->item(i)->text().toStdString());
    return items;
  }
  void SetListItems(const std::vector<std::string>& items) override {
    QListWidget* list = form_.ListBox1;
    list->clear();
    for (const std::string& item : items) list->addItem(QString::fromStdString(item));
  }
  std::optional<std::size_t> SelectedRow() const override {
    const int row = form_.ListBox1->currentRow();
    if (row < 0 || !form_.ListBox1->item(row)->isSelected()) return std::nullopt;
    return static_cast<std::size_t>(row);
  }
  void SelectRow(std::size_t row) override {
    QListWidget* list = form_.ListBox1;
    list->setCurrentRow(static_cast<int>(row));
    list->scrollToItem(list->currentItem());
  }
  void ClearMonsterNameField() override {
    form_.Edit7->clear();
    form_.Edit7->setFocus();
  }
  std::string MonsterNameField() const override { return form_.Edit7->text().toStdString(); }
  bool OpenUrl(const std::string& url) override {
    return form_.services_.openUrl(QUrl(QString::fromStdString(url)));
  }

 private:
  TForm1& form_;
  std::unique_ptr<QProgressDialog> work_;
};

void TForm1::Button1sClick() {
  const QString start =
      QString::fromStdString(window::ChooserStartFolder(face_->Fields(), face_->Program(), disk_));
  QString folder =
      services_.chooseFolder(this, QString::fromUtf8(texts::kChooseFolderPrompt), start);
  if (folder.isEmpty()) return;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  Edit6->setText(folder);
}

void TForm1::Button4Click() { controller_->AddMonster(); }
void TForm1::Button5Click() { controller_->ClearMonsters(); }
void TForm1::N1Click() { controller_->DeleteMonster(); }
void TForm1::Label9Click() { controller_->OpenMakerPage(); }
void TForm1::N3Click() { controller_->Undo(); }
void TForm1::N4Click() { controller_->History(); }

void TForm1::ShowNotice(const QString& text, const QString& details) {
  services_.showNotice(this, text, details);
}

bool TForm1::Edit1KeyPress(QLineEdit* edit, QKeyEvent* event) {
  return FilterNumberKey(window::NumberField::Factor, *event, *edit);
}

bool TForm1::Edit8KeyPress(QLineEdit* edit, QKeyEvent* event) {
  return FilterNumberKey(window::NumberField::Rate, *event, *edit);
}

const std::string& TForm1::DropDir() const { return controller_->dropDir(); }

void TForm1::LetWindowRepaint(bool now) {
  if (!busy_) return;
  // Repainting costs more than a small file.
  if (!now && sinceRepaint_.isValid() && sinceRepaint_.elapsed() < kRepaintIntervalMs) return;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  sinceRepaint_.restart();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (busy_ && IsUserInput(event->type())) return true;
  // Read when the operator comes to the field, not when the list of names
  // that drops down below it closes.
  if (watched == Edit7 && event->type() == QEvent::FocusIn && !busy_ &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
    controller_->MonsterFieldFocused();
  const auto number = window::NumberFieldOf(RoleOf(*watched));
  if (event->type() == QEvent::ContextMenu && number) {
    ShowNumberContextMenu(*number, *static_cast<QContextMenuEvent*>(event),
                          *static_cast<QLineEdit*>(watched));
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (number == window::NumberField::Factor)
      return Edit1KeyPress(static_cast<QLineEdit*>(watched), key);
    if (number == window::NumberField::Rate)
      return Edit8KeyPress(static_cast<QLineEdit*>(watched), key);
    if (watched == ListBox1 && key->key() == Qt::Key_Delete) {
      N1Click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

namespace {

// The local path of the first file or folder dragged, or empty.
QString DraggedPath(const QMimeData* data) {
  if (!data || !data->hasUrls() || data->urls().isEmpty()) return {};
  const QUrl url = data->urls().front();
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (!busy_ && !DraggedPath(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QString path = DraggedPath(event->mimeData());
  if (busy_ || path.isEmpty()) return;
  controller_->DropPath(path.toStdString(), QFileInfo(path).isDir(), "/");
  event->acceptProposedAction();
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (const QScreen* shown = screen()) {
    // Scaled again for the screen it opened on, with its real frame where known.
    const QSize margins = frameGeometry().size() - geometry().size();
    const double fitting = FittingScale(shown, margins.isEmpty() ? kFrameGuess : margins);
    if (fitting != scale_) SetScale(fitting);
    // Drawn again for the pixels of the screen it opened on.
    Button1s->setIcon(OpenFolderIcon(scale_, devicePixelRatioF()));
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
