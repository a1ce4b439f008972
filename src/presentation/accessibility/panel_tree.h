#pragma once

#include <QList>

class QAccessibleInterface;
class QWidget;

namespace orvanta {

// How a part of the panel shows in the tree a screen reader walks. Most
// widgets of the panel only lay out or decorate others: the tree holds
// the parts a person reads or uses, each with a role and a name.
enum class TreePresence {
  hidden,     // says nothing another part does not: icons, "=", badges
  flattened,  // only lays out its children, which take its place
  node,
};

// Leaves `widget` and what it holds out of the tree: a decoration, or a
// part whose text another part already says.
void hideFromScreenReaders(QWidget& widget);

TreePresence treePresenceOf(const QWidget& widget);
// The widgets that are children of `widget` in the tree, in order.
QList<QWidget*> treeChildrenOf(const QWidget& widget);
// The nearest ancestor that is a node of the tree, as an interface.
QAccessibleInterface* treeParentOf(const QWidget& widget);

// Tells a screen reader that what `widget` says changed; `announce` also
// has the change spoken, which Qt 6.4 offers no call for: the node is
// reported as shown again, and a screen reader speaks a notification
// that shows.
void noteSpokenChange(QWidget& widget, bool announce);

// Puts the panel's own accessible parts in place of Qt's: once per process.
void installPanelAccessibility();

}  // namespace orvanta
