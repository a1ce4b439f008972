#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "platform/desktop/key_combination.h"
#include "platform/desktop/instance_claim.h"

class QLocalServer;
class QLocalSocket;

namespace orvanta {

// What a later start asks of the running program: toggle the panel, or
// (`orvanta --hotkey KEYS`) make `hotKey` the key that summons it, with
// the launcher's activation token when it gave one.
struct Handover {
  // An X11 startup id or an xdg-activation token; empty when none came.
  QByteArray activationToken;
  // A summoning combination (isSummoningCombination); nothing for a toggle.
  std::optional<KeyCombination> hotKey = std::nullopt;

  bool operator==(const Handover&) const = default;
};

// The one line a later start sends: "orvanta 1 toggle\n", or with a token
// "orvanta 1 toggle <token>\n"; for a new key "orvanta 1 hotkey
// Ctrl+Alt+K\n", the keys in keyCombinationText's form, then the token if
// any. The longest line either side accepts.
inline constexpr qsizetype maxHandoverLine = static_cast<qsizetype>(handoverLineLimit);
// Tokens are carried verbatim into X11 properties and startup messages,
// so only short printable ASCII without spaces, quotes or backslashes.
inline constexpr qsizetype maxActivationToken = static_cast<qsizetype>(activationTokenLimit);

bool isCarriableActivationToken(QByteArrayView token);
// A token that cannot be carried is left out, not mangled; a hot key that
// cannot summon makes the line a toggle.
QByteArray encodeHandover(const Handover& handover);
// The request in one complete line, newline included; nothing for
// anything else, whatever it holds. The keys are taken only in the one
// spelling encodeHandover writes.
std::optional<Handover> parseHandover(QByteArrayView line);

// The launcher's activation token of this start, read from the
// environment. Qt consumes DESKTOP_STARTUP_ID while it connects to the
// display, so this is read before the QApplication exists.
QByteArray launcherActivationToken();

// Where one user's instance on one display is found: a local socket and
// the lock file whose holder owns it.
struct InstanceAddress {
  QString socketPath;
  QString lockPath;
};

// The address for this user and display, as instancePathsFromEnvironment
// finds it: in XDG_RUNTIME_DIR when it is a private folder of ours, else in
// a 0700 folder of our own under the temp folder. Nothing when neither can
// be had safely.
std::optional<InstanceAddress> defaultInstanceAddress();

// One running program per user and display. The first start holds an
// exclusive lock on the lock file for its whole life and listens on the
// socket; a later start finds the lock taken, hands its request over
// through the socket and ends. The kernel drops the lock of a process that
// dies however it dies, so a crash never leaves a start with nobody to
// hand over to: the lock is free, the stale socket is replaced.
class SingleInstance final : public QObject {
  Q_OBJECT

 public:
  enum class Outcome { primary, handedOver };

  // Without an address there is nothing to share: every start is primary.
  explicit SingleInstance(std::optional<InstanceAddress> address);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Becomes the instance, or passes `request` to the one that is. When the
  // lock stays taken but nothing answers on the socket for `patience` (a
  // holder that hangs), this start becomes the instance all the same: a
  // start is never refused. Without a request, finding the lock taken is
  // enough: nothing is sent. Blocks; runs before the event loop.
  Outcome claim(const std::optional<Handover>& request,
                std::chrono::milliseconds patience = std::chrono::seconds(3));

  // Carries on from a claim the program's entry made before Qt was loaded
  // (claimInstance on this address): holds its lock for the whole life and
  // listens if it is to. Needs the application object, as claim() does.
  void adopt(const InstanceClaim& claim);

  // Called with each well-formed request of a later start, in order.
  void onHandover(std::function<void(const Handover&)> handler);

  // Stops taking requests and removes the socket; the lock is kept until
  // destruction, so a start in between waits for it instead of handing
  // over to a program on its way out.
  void stopListening();

  bool listening() const;

 private:
  void listen();
  void accept();
  void read(QLocalSocket& connection);

  std::optional<InstanceAddress> _address;
  int _lockFd = -1;
  std::unique_ptr<QLocalServer> _server;
  std::function<void(const Handover&)> _handler;
  int _open = 0;
};

}  // namespace orvanta
