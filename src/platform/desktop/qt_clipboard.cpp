/*
 * Puts UTF-8 text on the desktop clipboard, doing nothing when Qt has no clipboard.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "platform/desktop/clipboard.h"

namespace orvanta {

void QtClipboard::setText(const std::string& utf8) {
  if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(utf8));
}

}  // namespace orvanta
