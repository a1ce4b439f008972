#pragma once

#include <memory>

#include "domain/failures.h"
#include "platform/preferences/preference_store.h"
#include "platform/providers/provider.h"

namespace orvanta {

// The one preference store of the run. Start-up opens the store and hands
// it to the container in place of this factory; using the provider without it is a
// defect of the program. The message is the program's own fixed text.
inline const Provider<std::shared_ptr<PreferenceStore>> sharedPreferencesProvider{
    "sharedPreferencesProvider", [](FactoryHandle&) -> std::shared_ptr<PreferenceStore> {
      throw ProgramDefect("Override en main() con la instancia real");
    }};

}  // namespace orvanta
