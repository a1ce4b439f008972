/*
 * Defines a preference store provider whose own factory only throws.
 */
#include "app/prefs.h"

namespace orvanta {

// Application::start() overrides this with fixedTo(store) before mounting the panel.
const Provider<std::shared_ptr<PreferenceStore>> sharedPreferencesProvider{
    "sharedPreferencesProvider",
    [](Ref&) -> std::shared_ptr<PreferenceStore> { throw ProgramDefect("Override en main() con la instancia real"); }};

}  // namespace orvanta
