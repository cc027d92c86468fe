// Feeds arbitrary bytes to the configuration loader of both programs: it
// must either load them or end with the error report, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "config/config_file.h"
#include "os/os.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (tarv::ConfigVariant variant : {tarv::ConfigVariant::kShell, tarv::ConfigVariant::kEditor}) {
    tarv::ConfigRecord config;
    tarv::StringLineReader in(bytes);
    try {
      tarv::LoadConfig(config, in, variant);
    } catch (const tarv::FatalReport& end) {
      if (end.code != tarv::kErrorBadNumber && end.code != tarv::kErrorNumberRange &&
          end.code != tarv::kErrorTooManyEntries)
        __builtin_trap();
      continue;
    }
    // What loaded must serialise and load back to the same record (the
    // shell's "File Is Empty." entry aside, which the editor never writes).
    if (variant == tarv::ConfigVariant::kEditor) {
      tarv::StringLineReader again(tarv::SerializeConfig(config));
      tarv::ConfigRecord reloaded = config;
      tarv::LoadConfig(reloaded, again, variant);
      if (!(reloaded == config)) __builtin_trap();
    }
  }
  return 0;
}
