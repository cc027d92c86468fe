// Any bytes from a server decode the same whether they arrive at once or
// one by one; what is answered is only whole negotiation commands; no more
// data comes out than went in; and any data the program writes, escaped on
// the way out, is read back as it was by the same rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tarvport/telnet_codec.h"

namespace {

using tarvport::telnet::Codec;

struct Fed {
  std::string data, reply;
  size_t answers = 0;
};

Fed Feed(std::string_view in, bool com_port, bool one_by_one) {
  Codec codec(com_port);
  codec.Opening();
  Fed fed;
  if (one_by_one) {
    for (char c : in) codec.Feed(std::string_view(&c, 1), &fed.data, &fed.reply);
  } else {
    codec.Feed(in, &fed.data, &fed.reply);
  }
  fed.answers = codec.TakeAnswers().size();
  return fed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(bytes), size);
  const bool com_port = size > 0 && (bytes[0] & 1) != 0;
  const Fed at_once = Feed(in, com_port, false);
  const Fed slowly = Feed(in, com_port, true);
  if (at_once.data != slowly.data || at_once.reply != slowly.reply ||
      at_once.answers != slowly.answers)
    std::abort();
  if (at_once.data.size() > size) std::abort();
  const std::string& reply = at_once.reply;
  if (reply.size() % 3 != 0) std::abort();
  for (size_t k = 0; k < reply.size(); k += 3) {
    const auto verb = static_cast<unsigned char>(reply[k + 1]);
    if (static_cast<unsigned char>(reply[k]) != tarvport::telnet::kIac ||
        verb < tarvport::telnet::kWill)
      std::abort();
  }

  // The input as the program's data, both with BINARY and without.
  const std::string binary_both = {
      static_cast<char>(tarvport::telnet::kIac), static_cast<char>(tarvport::telnet::kWill), 0,
      static_cast<char>(tarvport::telnet::kIac), static_cast<char>(tarvport::telnet::kDo),   0};
  for (bool binary : {false, true}) {
    Codec sender(false);
    std::string ignored;
    if (binary) {
      sender.Opening();
      sender.Feed(binary_both, &ignored, &ignored);
    }
    std::string wire;
    sender.Encode(in, &wire);
    Codec receiver(false);
    std::string data;
    if (binary) {
      receiver.Opening();
      receiver.Feed(binary_both, &ignored, &ignored);
    }
    receiver.Feed(wire, &data, &ignored);
    if (data != in) std::abort();
  }
  return 0;
}
