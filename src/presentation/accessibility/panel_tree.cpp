/*
 * Builds the accessibility tree of the launcher's panel, which is smaller than its widget tree.
 * treePresenceOf sorts a widget as hidden, flattened or node; collectChildren walks down by that
 * rule and treeParentOf climbs by it, so the two have to agree on who belongs to whom. Once
 * installPanelAccessibility has registered panelParts, Qt calls it to get the node for a widget. A
 * node takes its role from roleOf and its name from nameOf, and the name is also the text it
 * offers for reading.
 */
#include "presentation/accessibility/panel_tree.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <typeinfo>

#include "presentation/accessibility/expression_input_accessible.h"
#include "presentation/accessibility/text_boundaries.h"
#include "presentation/launcher_panel.h"
#include "presentation/widgets/badge.h"
#include "presentation/widgets/base_selector.h"
#include "presentation/widgets/card_view.h"
#include "presentation/widgets/conversion_row.h"
#include "presentation/widgets/copy_button.h"
#include "presentation/widgets/expression_input.h"
#include "presentation/widgets/icon_view.h"
#include "presentation/widgets/key_cap.h"
#include "presentation/widgets/result_row.h"
#include "presentation/widgets/text_line.h"

namespace orvanta {

namespace {

// A dynamic property marks a widget of whatever type without a field for it; hideFromScreenReaders
// writes it and treePresenceOf reads it.
constexpr const char* kHiddenProperty = "orvantaHiddenFromScreenReaders";

// A bare QWidget, made only to lay others out (the panel's own widgets
// have no meta-objects of their own, so their type tells them apart).
bool isPlainWidget(const QWidget& widget) {
  // typeid compares the exact type, so a subclass of QWidget does not count; a dynamic_cast would
  // let each of them through.
  return typeid(widget) == typeid(QWidget);
}

// Direct children only: the one widget right around the panel is meant, not its ancestors.
bool holdsPanel(const QWidget& widget) {
  for (const QObject* child : widget.children()) {
    if (dynamic_cast<const LauncherPanel*>(child)) return true;
  }
  return false;
}

// The climb starts at the widget itself, so the panel counts too. The widget around the panel lies
// above it, where the climb would miss it, hence the last test.
bool belongsToPanel(const QWidget& widget) {
  for (const QWidget* up = &widget; up; up = up->parentWidget()) {
    if (dynamic_cast<const LauncherPanel*>(up)) return true;
  }
  return holdsPanel(widget);
}

// The launcher's own window: the one top-level widget of the program
// that is neither a menu nor a dialog.
bool isLauncherWindow(const QWidget& widget) {
  return widget.isWindow() && isPlainWidget(widget);
}

// The first match wins, so the order matters: the window and the panel's holder can be plain
// widgets themselves, and must be told before the test that makes plain widgets StaticText.
QAccessible::Role roleOf(const QWidget& widget) {
  if (isLauncherWindow(widget)) return QAccessible::Window;
  if (holdsPanel(widget)) return QAccessible::Pane;
  if (dynamic_cast<const ConversionRow*>(&widget)) return QAccessible::ListItem;
  if (dynamic_cast<const ClickArea*>(&widget)) return QAccessible::Button;
  if (dynamic_cast<const ResultRow*>(&widget)) return QAccessible::Notification;
  if (dynamic_cast<const QAbstractScrollArea*>(&widget)) return QAccessible::List;
  // The hotkey's hint, which also says how a change of the key goes: news
  // that a screen reader speaks as it comes.
  if (dynamic_cast<const BannerStrip*>(&widget)) return QAccessible::Notification;
  if (dynamic_cast<const HairlineStrip*>(&widget)) {
    // Without a name a strip is a mere line and a leaf; with one it is a group, whose children
    // stay in the tree.
    return widget.accessibleName().isEmpty() ? QAccessible::Separator : QAccessible::Grouping;
  }
  if (dynamic_cast<const TextLine*>(&widget) || dynamic_cast<const KeyCap*>(&widget) || isPlainWidget(widget)) {
    return QAccessible::StaticText;
  }
  return QAccessible::Client;
}

// Parts whose children are said by the part itself.
bool isLeaf(QAccessible::Role role) {
  // A plain widget that was given a name lands here as StaticText, so its name must say whatever
  // its children show.
  return role == QAccessible::StaticText || role == QAccessible::Button || role == QAccessible::Separator;
}

// Conversion rows, the result and the base selector word their names themselves, ahead of an
// accessibleName; for the others that name comes first and the type's own text is the fallback.
// Empty when nothing fits.
QString nameOf(const QWidget& widget) {
  if (const auto* row = dynamic_cast<const ConversionRow*>(&widget)) return row->spokenName();
  if (const auto* row = dynamic_cast<const ResultRow*>(&widget)) {
    auto& parts = const_cast<ResultRow&>(*row);
    // The result and its currency are read as one: "42" with the code "EUR" is said as "42 EUR".
    return parts.result().text() + QLatin1Char(' ') + parts.baseSelector().code();
  }
  if (const auto* selector = dynamic_cast<const BaseSelector*>(&widget)) {
    return QStringLiteral("Cambiar moneda base, ahora ") + selector->code();
  }
  if (!widget.accessibleName().isEmpty()) return widget.accessibleName();
  if (isLauncherWindow(widget)) return widget.windowTitle();
  if (holdsPanel(widget)) return QStringLiteral("Calculadora de divisas");
  if (const auto* line = dynamic_cast<const TextLine*>(&widget)) return line->text();
  if (const auto* cap = dynamic_cast<const KeyCap*>(&widget)) return cap->text();
  return {};
}

// Appends to `into` in the order of the Qt children. A flattened child is replaced, in its place,
// by its own parts; a hidden one drops out with everything below it. Child windows, such as menus
// and dialogs, are not parts of their parent.
void collectChildren(const QWidget& widget, QList<QWidget*>& into) {
  for (QObject* object : widget.children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (!child || child->isWindow()) continue;
    switch (treePresenceOf(*child)) {
      case TreePresence::hidden: break;
      case TreePresence::flattened: collectChildren(*child, into); break;
      case TreePresence::node: into.append(child); break;
    }
  }
}

// One part of the panel as a node of the tree. Labels and the result are
// also readable as text.
class PanelPartAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  // The role is fixed here, while name and children are worked out at each query. A strip
  // therefore needs its accessible name before its node is made.
  explicit PanelPartAccessible(QWidget* widget) : QAccessibleWidget(widget, roleOf(*widget)) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Offered to the text roles alone, although the class implements the interface for all its
    // nodes.
    if (type == QAccessible::TextInterface && isText()) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessibleInterface* parent() const override { return treeParentOf(*widget()); }
  int childCount() const override { return static_cast<int>(children().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> all = children();
    // The list is built anew for each call, so an index from an earlier count may no longer exist.
    if (index < 0 || index >= all.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(all[index]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // Gives -1 too for a widget that is in the tree but not directly below this node.
    if (!child || !child->object()) return -1;
    return static_cast<int>(children().indexOf(qobject_cast<QWidget*>(child->object())));
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // Takes the first visible part, in child order, whose screen rectangle holds the point. It
    // looks one level down and does not descend into the part.
    for (QWidget* part : children()) {
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(part);
      if (node && !node->state().invisible && node->rect().contains(x, y)) return node;
    }
    return nullptr;
  }

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name: return nameOf(*widget());
      case QAccessible::Description:
        if (dynamic_cast<const BaseSelector*>(widget())) return QStringLiteral("Tab también la cambia");
        return widget()->accessibleDescription();
      default: return QAccessibleWidget::text(kind);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (const auto* row = dynamic_cast<const ConversionRow*>(widget())) {
      state.selectable = true;
      // The emphasis is drawn only; reporting it as selection lets a screen reader tell which row
      // has it.
      state.selected = row->isEmphasised();
    }
    return state;
  }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    // An area without an action offers no press.
    if (const auto* area = dynamic_cast<const ClickArea*>(widget()); area && area->hasAction()) {
      names.prepend(pressAction());
    }
    return names;
  }
  void doAction(const QString& action) override {
    if (action == pressAction()) {
      if (auto* area = dynamic_cast<ClickArea*>(widget())) area->click();
      // A press ends here and is not handed to the base class, even when the widget is no
      // ClickArea.
      return;
    }
    QAccessibleWidget::doAction(action);
  }

  // QAccessibleTextInterface, over the node's name: read-only, one line.
  void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    const QString said = nameOf(*widget());
    // Start before end, as the end is clamped against it: a reversed range gives an empty string.
    startOffset = std::clamp(startOffset, 0, static_cast<int>(said.size()));
    endOffset = std::clamp(endOffset, startOffset, static_cast<int>(said.size()));
    return said.mid(startOffset, endOffset - startOffset);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
    return piece(offset, type, TextSide::before, start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
    return piece(offset, type, TextSide::after, start, end);
  }
  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
    return piece(offset, type, TextSide::at, start, end);
  }
  int characterCount() const override { return static_cast<int>(nameOf(*widget()).size()); }
  // The name may be put together from several widgets, so its characters have no known place: an
  // empty rectangle here, and -1 for a point.
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

 private:
  bool isText() const { return role() == QAccessible::StaticText || role() == QAccessible::Notification; }

  QList<QWidget*> children() const {
    QList<QWidget*> parts;
    // A leaf reports no children, because its name already speaks for them; listing them would
    // have them said twice.
    if (!isLeaf(role())) collectChildren(*widget(), parts);
    return parts;
  }

  QString piece(int offset, QAccessible::TextBoundaryType type, TextSide side, int* start, int* end) const {
    // The name is read once, so that the span and the text cut by it belong to the same string.
    const QString said = nameOf(*widget());
    const TextSpan span = textSpan(said, offset, type, side);
    *start = span.start;
    *end = span.end;
    return span.start < 0 ? QString() : said.mid(span.start, span.end - span.start);
  }
};

QAccessibleInterface* panelParts(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  // The input comes first: it may lie within the panel as well, and would otherwise become a
  // read-only part.
  if (auto* input = dynamic_cast<ExpressionInput*>(widget)) return new ExpressionInputAccessible(input);
  // Null leaves the widget to Qt's other factories, so menus and dialogs outside the panel keep
  // their usual nodes.
  if (!belongsToPanel(*widget) && !isLauncherWindow(*widget)) return nullptr;
  return new PanelPartAccessible(widget);
}

}  // namespace

void hideFromScreenReaders(QWidget& widget) {
  widget.setProperty(kHiddenProperty, true);
}

TreePresence treePresenceOf(const QWidget& widget) {
  // The explicit mark outranks the rules below, which go by type and parent.
  if (widget.property(kHiddenProperty).toBool()) return TreePresence::hidden;
  const QWidget* parent = widget.parentWidget();
  // A row says its title, amount and kind itself; its copy control stays.
  if (dynamic_cast<const ConversionRow*>(parent) && !dynamic_cast<const CopyButton*>(&widget)) {
    return TreePresence::hidden;
  }
  // The list's rows sit in its viewport; its scroll bars say nothing.
  if (const auto* area = dynamic_cast<const QAbstractScrollArea*>(parent)) {
    // With the viewport flattened, the rows become direct children of the list.
    return &widget == area->viewport() ? TreePresence::flattened : TreePresence::hidden;
  }
  if (dynamic_cast<const Badge*>(&widget)) return TreePresence::hidden;
  // An icon without a name of its own is a picture next to what it shows.
  if (dynamic_cast<const IconView*>(&widget) && widget.accessibleName().isEmpty()) return TreePresence::hidden;
  // The panel's contents hang from the widget around it, which is the node with the role Pane.
  if (dynamic_cast<const LauncherPanel*>(&widget) || dynamic_cast<const CardView*>(&widget)) {
    return TreePresence::flattened;
  }
  // Such a widget is there for layout. Giving it an accessible name turns it into a node.
  if (isPlainWidget(widget) && widget.accessibleName().isEmpty() && !holdsPanel(widget)) {
    return TreePresence::flattened;
  }
  return TreePresence::node;
}

// Goes by presence alone and does not stop at leaf roles: below a button it can list parts that
// the button's own node does not report.
QList<QWidget*> treeChildrenOf(const QWidget& widget) {
  QList<QWidget*> parts;
  collectChildren(widget, parts);
  return parts;
}

QAccessibleInterface* treeParentOf(const QWidget& widget) {
  // For a row in the list, the viewport is flattened and passed over, and the scroll area is the
  // parent. The climb stops at a window even if that would count as flattened.
  QWidget* up = widget.parentWidget();
  while (up && !up->isWindow() && treePresenceOf(*up) == TreePresence::flattened) up = up->parentWidget();
  // A widget without a parent hangs from the application, the root of Qt's tree.
  return up ? QAccessible::queryAccessibleInterface(up) : QAccessible::queryAccessibleInterface(qApp);
}

// Call it after the change, since listeners that react to the event ask the node for its name.
// Does nothing while no accessibility client is active.
void noteSpokenChange(QWidget& widget, bool announce) {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent changed(&widget, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
  // ObjectShow goes out on top of the name change, and just for a widget on screen, so that hidden
  // news is not announced.
  if (!announce || !widget.isVisible()) return;
  QAccessibleEvent shown(&widget, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

void installPanelAccessibility() {
  // A static local is initialised once, so calling this again does not register the factory a
  // second time.
  static const bool installed = [] {
    QAccessible::installFactory(&panelParts);
    return true;
  }();
  (void)installed;
}

}  // namespace orvanta
