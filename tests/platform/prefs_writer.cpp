// Opens the store at the path given and rewrites it without pause until the
// process is killed. The written value grows and shrinks so that a torn
// file would show as truncated JSON, and names its index so that a file
// holding anything but a value written here would show.
#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <string>

#include "platform/preferences/preference_store.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) return 2;
  auto store = orvanta::FilePreferenceStore::load(QString::fromLocal8Bit(argv[1]));
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  for (unsigned long i = 0;; ++i) {
    // The index, then a run that follows from it: a reader can tell a
    // value written here from any other text.
    store->writeString("base_code",
                       std::to_string(i) + ":" + std::string(1 + (i * 7919) % 20000, static_cast<char>('A' + i % 26)));
    store->writeBool("seen_hotkey_hint", i % 2 == 0);
    store->waitForPersisted();
  }
}
