#pragma once

#include <string>

namespace orvanta {

// The system clipboard as the panel uses it: replace its content with plain
// text. The write is started and not awaited; a failure goes unnoticed.
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  virtual void setText(const std::string& utf8) = 0;
};

// The desktop's clipboard, through the running QGuiApplication.
class QtClipboard final : public Clipboard {
 public:
  void setText(const std::string& utf8) override;
};

}  // namespace orvanta
