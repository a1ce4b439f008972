// The choice between the hotkey services and the shortcuts portal's
// notation, without a display or a bus.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/hotkey_fallback.h"
#include "platform/desktop/portal_hotkey_service.h"
#include "task_failure.h"

namespace orvanta {
namespace {

using orvanta::testing::failureOf;
using orvanta::testing::finish;

// Stands in for a real service and either takes every key or refuses every key. All services of a
// test write to one shared `calls` list, so it shows the order across services and also which were
// never asked. The list is held by reference and must outlive them.
class ScriptedService final : public HotKeyService {
 public:
  ScriptedService(std::string name, std::vector<std::string>& calls, bool refuses,
                  HotKeyUnavailable::Reason reason = HotKeyUnavailable::Reason::cannotBind)
      : _name(std::move(name)), _calls(calls), _refuses(refuses), _reason(reason) {}

  HotKeyListener* listener = nullptr;

  void setListener(HotKeyListener* l) override { listener = l; }
  QCoro::Task<> unregisterAll() override {
    _calls.push_back(_name + ".unregisterAll");
    co_return;
  }
  QCoro::Task<> registerHotKey(const HotKey&) override {
    // Noted before the refusal is thrown, so an attempt that fails is in the list as well.
    _calls.push_back(_name + ".register");
    // Thrown inside a coroutine, so it is carried by the task and comes out when the task is
    // awaited or finished, as with a real service.
    if (_refuses) throw HotKeyUnavailable(_name + " refused", _reason);
    co_return;
  }

 private:
  std::string _name;
  std::vector<std::string>& _calls;
  bool _refuses;
  HotKeyUnavailable::Reason _reason;
};

const HotKey toggle{usbHidSpace, {KeyModifier::control, KeyModifier::alt}, HotKeyScope::system, "id", "toggle", ""};

// The services are asked in the order given, and the first to take the key ends the search: with
// the portal accepting, x11 is not called even if it would refuse. Only when both refuse does the
// caller see a failure.
TEST(FallbackHotKeyService, StopsAtTheFirstServiceThatTakesTheKey) {
  struct Case {
    bool firstRefuses;
    bool secondRefuses;
    std::vector<std::string> calls;
    bool fails;
  };
  const std::vector<Case> cases{
      {false, false, {"portal.register"}, false},
      {true, false, {"portal.register", "x11.register"}, false},
      {false, true, {"portal.register"}, false},
      {true, true, {"portal.register", "x11.register"}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> calls;
    ScriptedService portal("portal", calls, c.firstRefuses);
    ScriptedService x11("x11", calls, c.secondRefuses);
    FallbackHotKeyService service({&portal, &x11});
    const std::exception_ptr failure = failureOf(service.registerHotKey(toggle));
    EXPECT_EQ(calls, c.calls);
    ASSERT_EQ(failure != nullptr, c.fails);
    if (!failure) continue;
    try {
      std::rethrow_exception(failure);
    } catch (const HotKeyUnavailable& unavailable) {
      // The last service's reason: the one the user's desktop would fix.
      EXPECT_STREQ(unavailable.what(), "x11 refused");
    } catch (...) {
      ADD_FAILURE() << "not a HotKeyUnavailable";
    }
  }
}

// With equal reasons the last refusal is passed on, but `held` beats `cannotBind` wherever it
// stands. In the first case x11 says `held` and the portal, asked later, says `cannotBind`; the
// caller still gets "x11 refused", as that is the refusal the user can act on by choosing another
// key.
TEST(FallbackHotKeyService, AKeyAnotherProgramHoldsOutranksAServiceThatCannotBindKeys) {
  using Reason = HotKeyUnavailable::Reason;
  struct Case {
    Reason first, second;
    const char* what;
    Reason reason;
  };
  // Under X11 the grab comes first and the portal, usually missing, second;
  // under Wayland the other way round.
  const std::vector<Case> cases{
      {Reason::held, Reason::cannotBind, "x11 refused", Reason::held},
      {Reason::cannotBind, Reason::held, "portal refused", Reason::held},
      {Reason::cannotBind, Reason::cannotBind, "portal refused", Reason::cannotBind},
  };
  for (const Case& c : cases) {
    std::vector<std::string> calls;
    ScriptedService x11("x11", calls, true, c.first);
    ScriptedService portal("portal", calls, true, c.second);
    FallbackHotKeyService service({&x11, &portal});
    try {
      finish(service.registerHotKey(toggle));
      ADD_FAILURE() << "no service took the key";
    } catch (const HotKeyUnavailable& unavailable) {
      EXPECT_STREQ(unavailable.what(), c.what);
      EXPECT_EQ(unavailable.reason(), c.reason);
    }
  }
}

// `withdrawn` ends the search at once, unlike the other reasons. x11 is set to accept, so if it
// were asked, the key would end up bound after the program had given it up.
TEST(FallbackHotKeyService, AKeyWithdrawnWhileRegisteringIsOfferedToNoOtherService) {
  std::vector<std::string> calls;
  ScriptedService portal("portal", calls, true, HotKeyUnavailable::Reason::withdrawn);
  ScriptedService x11("x11", calls, false);
  FallbackHotKeyService service({&portal, &x11});
  try {
    finish(service.registerHotKey(toggle));
    ADD_FAILURE() << "the withdrawn key was taken";
  } catch (const HotKeyUnavailable& unavailable) {
    EXPECT_EQ(unavailable.reason(), HotKeyUnavailable::Reason::withdrawn);
  }
  EXPECT_EQ(calls, std::vector<std::string>{"portal.register"});
}

// Listener and release go to all services, not just to one that holds a key: here none has
// registered anything, and both are still called, in order.
TEST(FallbackHotKeyService, EveryServiceReportsToTheListenerAndIsReleased) {
  std::vector<std::string> calls;
  ScriptedService portal("portal", calls, true);
  ScriptedService x11("x11", calls, false);
  FallbackHotKeyService service({&portal, &x11});
  struct Listener final : HotKeyListener {
    void onHotKeyEvent(const HotKeyEvent&) override {}
  } listener;
  service.setListener(&listener);
  EXPECT_EQ(portal.listener, &listener);
  EXPECT_EQ(x11.listener, &listener);
  EXPECT_EQ(failureOf(service.unregisterAll()), nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"portal.unregisterAll", "x11.unregisterAll"}));
}

// The second constructor argument names the service whose success does not count as a full
// binding. When only that one takes the key, the caller gets HotKeyOnlyInX11Windows, carrying the
// reason of the earlier refusals, with `held` again ahead of `cannotBind`.
TEST(FallbackHotKeyService, AGrabSeenOnlyOverX11WindowsKeepsTheKeyButIsNoBinding) {
  using Reason = HotKeyUnavailable::Reason;
  struct Case {
    const char* name;
    // The reason each service refuses with; an empty value would mean that it takes the key.
    std::optional<Reason> portal, gnome;
    Reason reason;
  };
  for (const Case& c : std::vector<Case>{
           {"neither binds keys", Reason::cannotBind, Reason::cannotBind, Reason::cannotBind},
           {"GNOME's shortcuts use the key", Reason::cannotBind, Reason::held, Reason::held},
           {"the portal says it is held", Reason::held, Reason::cannotBind, Reason::held},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> calls;
    ScriptedService portal("portal", calls, c.portal.has_value(), c.portal.value_or(Reason::cannotBind));
    ScriptedService gnome("gnome", calls, c.gnome.has_value(), c.gnome.value_or(Reason::cannotBind));
    ScriptedService x11("x11", calls, false);
    FallbackHotKeyService service({&portal, &gnome, &x11}, &x11);
    try {
      finish(service.registerHotKey(toggle));
      ADD_FAILURE() << "a grab over X11 windows alone counted as bound";
    } catch (const HotKeyOnlyInX11Windows& only) {
      EXPECT_EQ(only.reason(), c.reason);
    } catch (...) {
      ADD_FAILURE() << "not a HotKeyOnlyInX11Windows";
    }
    // The grab stays for the presses it sees, until the next unregisterAll.
    EXPECT_EQ(calls, (std::vector<std::string>{"portal.register", "gnome.register", "x11.register"}));
  }

  // A service before it that takes the key is a binding as before.
  std::vector<std::string> calls;
  // gnome comes first and accepts, so x11 is not tried and no exception is raised, although x11 is
  // still named as the limited service.
  ScriptedService gnome("gnome", calls, false);
  ScriptedService x11("x11", calls, false);
  FallbackHotKeyService service({&gnome, &x11}, &x11);
  EXPECT_EQ(failureOf(service.registerHotKey(toggle)), nullptr);
  EXPECT_EQ(calls, std::vector<std::string>{"gnome.register"});
}

// Wayland sessions start with the portal, X11 sessions with the grab. GNOME's shortcut is added
// only under Wayland and only if one element of the colon-separated desktop list is GNOME, in
// either case of letters: "ubuntu:GNOME" qualifies, "GNOME-Flashback:Unity" does not. With nothing
// known, the X11 order applies.
TEST(HotKeyServiceChoice, EachSessionTriesItsPathsBestFirst) {
  using enum HotKeyPath;
  struct Case {
    const char* desktop;
    const char* sessionType;
    const char* waylandDisplay;
    std::vector<HotKeyPath> paths;
  };
  for (const Case& c : std::vector<Case>{
           {"GNOME", "wayland", "wayland-0", {portal, gnomeShortcut, x11Grab}},
           {"ubuntu:GNOME", "wayland", "", {portal, gnomeShortcut, x11Grab}},
           {"gnome-classic:gnome", "", "wayland-1", {portal, gnomeShortcut, x11Grab}},
           {"GNOME", "x11", "", {x11Grab, portal}},
           {"KDE", "wayland", "wayland-0", {portal, x11Grab}},
           {"sway", "wayland", "wayland-1", {portal, x11Grab}},
           {"GNOME-Flashback:Unity", "wayland", "", {portal, x11Grab}},
           {"XFCE", "x11", "", {x11Grab, portal}},
           {"", "", "", {x11Grab, portal}},
       }) {
    EXPECT_EQ(hotKeyPaths(QString::fromUtf8(c.desktop), QString::fromUtf8(c.sessionType),
                          QString::fromUtf8(c.waylandDisplay)),
              c.paths)
        << c.desktop << " / " << c.sessionType << " / " << c.waylandDisplay;
  }
}

// Either sign is enough by itself, and a compositor socket outweighs a session type of "x11". The
// type is compared without regard to case, and any other type, such as "tty", counts as not
// Wayland when there is no socket.
TEST(HotKeyServiceChoice, WaylandFromTheSessionTypeOrTheCompositorSocket) {
  struct Case {
    const char* sessionType;
    const char* waylandDisplay;
    bool wayland;
  };
  for (const Case& c : std::vector<Case>{{"wayland", "", true},
                                         {"Wayland", "", true},
                                         {"", "wayland-0", true},
                                         {"x11", "wayland-1", true},
                                         {"x11", "", false},
                                         {"tty", "", false},
                                         {"", "", false}}) {
    EXPECT_EQ(isWaylandSession(QString::fromUtf8(c.sessionType), QString::fromUtf8(c.waylandDisplay)), c.wayland)
        << c.sessionType << " / " << c.waylandDisplay;
  }
}

// The meta modifier is written LOGO in this notation. A key without a name in it gives no trigger
// at all, not one made of the modifiers alone.
TEST(PortalNotation, TriggerNamesTheModifiersThenTheKey) {
  EXPECT_EQ(portalTrigger(toggle), QStringLiteral("CTRL+ALT+space"));
  const HotKey all{usbHidSpace, {KeyModifier::shift, KeyModifier::meta}, HotKeyScope::system, "id", "", ""};
  EXPECT_EQ(portalTrigger(all), QStringLiteral("SHIFT+LOGO+space"));
  const HotKey unknown{0x0007004C, {KeyModifier::control}, HotKeyScope::system, "id", "", ""};
  EXPECT_EQ(portalTrigger(unknown), std::nullopt);
}

// The sender's bus name loses its leading colon and each dot becomes an underscore, since neither
// may stand in an object path element: ":1.7.2" turns into "1_7_2".
TEST(PortalNotation, HandlePathsFollowTheSenderAndToken) {
  EXPECT_EQ(portalHandlePath("request", ":1.42", "orvanta_3"),
            QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/orvanta_3"));
  EXPECT_EQ(portalHandlePath("session", ":1.7.2", "orvanta_1"),
            QStringLiteral("/org/freedesktop/portal/desktop/session/1_7_2/orvanta_1"));
}

// Takes what follows the last dot and replaces each character not allowed in a path element with
// one underscore. "Año" gives "A_o", so the replacement goes by character and not by UTF-8 byte,
// of which ñ has two. An empty name falls back to "session", because a path element may not be
// empty.
TEST(PortalNotation, SessionTokenIsTheProgramsNameAsAPathElement) {
  // KDE's portal names the desktop's record of the shortcuts after it.
  EXPECT_EQ(portalSessionToken("ve.orvanta.Orvanta"), QStringLiteral("Orvanta"));
  EXPECT_EQ(portalSessionToken("org.example.my-app"), QStringLiteral("my_app"));
  EXPECT_EQ(portalSessionToken("Calculadora.Año"), QStringLiteral("A_o"));
  EXPECT_EQ(portalSessionToken(""), QStringLiteral("session"));
}

// Looks only at the shortcut with the identifier asked for and trims the text. A blank description
// is treated like an absent one, so the caller has a single case to handle: no trigger known.
TEST(PortalNotation, TriggerDescriptionOfTheShortcutAskedFor) {
  const std::vector<PortalShortcut> shortcuts{
      {"other", {{"trigger_description", "Ctrl+K"}}},
      {"toggle", {{"description", "Mostrar"}, {"trigger_description", " Super + Espacio "}}},
      {"blank", {{"trigger_description", "  "}}},
      {"none", {{"description", "Mostrar"}}},
  };
  EXPECT_EQ(portalTriggerDescription(shortcuts, "toggle"), QStringLiteral("Super + Espacio"));
  EXPECT_EQ(portalTriggerDescription(shortcuts, "blank"), std::nullopt);
  EXPECT_EQ(portalTriggerDescription(shortcuts, "none"), std::nullopt);
  EXPECT_EQ(portalTriggerDescription(shortcuts, "missing"), std::nullopt);
}

}  // namespace
}  // namespace orvanta
