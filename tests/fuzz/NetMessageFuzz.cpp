// libFuzzer harness for the packet decoder and the handshake payload codecs.
// Besides "never crash", it checks the wire's one-encoding rule: whatever
// decodes re-encodes to exactly the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/net/NetMessage.h"

namespace {
void Check(bool Ok) {
  // A trap stops the process at once, so libFuzzer reports the input as a crash.
  if (!Ok) __builtin_trap();
}

// A payload that fails to decode is a fine outcome as long as it comes with a reason; one that
// decodes must encode back to the same bytes.
template <class M>
void RoundTripPayload(const FNetMessageView& View) {
  M Msg;
  FNetDecodeError Error;
  if (!DecodeNetPayload(View, Msg, Error)) {
    Check(!Error.Reason.empty());
    return;
  }
  std::vector<uint8> Again;
  Check(EncodeNetPayload(Msg, Again));
  // Sizes are compared first because this form of std::equal reads as many bytes from the payload
  // as Again holds.
  Check(Again.size() == View.Payload.size() && std::equal(Again.begin(), Again.end(), View.Payload.begin()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::span<const uint8> In(Data, Size);
  // The same bytes are tried under both packet limits, since an input can fit one and exceed the
  // other.
  for (uint32 Limit : {NetWire::MaxPacketBytes, NetWire::MaxUnreliablePacketBytes}) {
    std::vector<FNetMessageView> Messages;
    FNetDecodeError Error;
    if (!DecodeNetPacket(In, Limit, Messages, Error)) {
      // A failed decode must not hand back the messages it had read before the error.
      Check(Messages.empty() && !Error.Reason.empty() && Error.Offset <= Size);
      continue;
    }
    FNetPacketWriter Writer(Limit);
    for (const FNetMessageView& M : Messages) {
      // Payloads are views into the input, not copies, so each must lie wholly inside it.
      Check(M.Payload.data() >= Data && M.Payload.data() + M.Payload.size() <= Data + Size);
      Check(Writer.Add(M.Kind, M.Payload));
      switch (M.Kind) {
        case ENetMessageKind::Hello: RoundTripPayload<FNetHello>(M); break;
        case ENetMessageKind::Welcome: RoundTripPayload<FNetWelcome>(M); break;
        case ENetMessageKind::Goodbye: RoundTripPayload<FNetGoodbye>(M); break;
        case ENetMessageKind::Fault: RoundTripPayload<FNetFault>(M); break;
        default: break;
      }
    }
    // Individual payloads can pass while the framing around them differs, so the rebuilt packet is
    // compared as a whole too.
    Check(Writer.GetBytes().size() == Size && std::equal(In.begin(), In.end(), Writer.GetBytes().begin()));
  }
  return 0;
}
