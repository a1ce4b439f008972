// Fuzzes the preference file's format: whatever bytes stand in the file,
// reading never fails but by giving nothing, and what is read is written
// back so that it reads the same and writes the same again.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/preferences/preference_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  const auto file = readPreferenceFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  if (!file) return 0;
  const QByteArray written = writePreferenceFile(*file);
  const auto again = readPreferenceFile(written);
  if (!again || again->values != file->values || again->foreign != file->foreign) std::abort();
  if (writePreferenceFile(*again) != written) std::abort();
  return 0;
}
