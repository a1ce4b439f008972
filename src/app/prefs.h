#pragma once

#include <memory>

#include "platform/preferences/preference_store.h"
#include "platform/providers/provider_container.h"

namespace orvanta {

// The one preference store of the run. Start-up opens the store and hands
// it to the container as an override; using the provider without it is a
// defect of the program.
extern const Provider<std::shared_ptr<PreferenceStore>> sharedPreferencesProvider;

}  // namespace orvanta
