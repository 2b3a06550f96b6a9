// Throughput of the wire framing and of a full memory-network round trip.
#include <benchmark/benchmark.h>

#include "engine/core/Log.h"
#include "engine/net/MemoryNetwork.h"
#include "engine/net/MemoryTransport.h"
#include "engine/net/NetEndpoint.h"

namespace {
// Adds copies of one message until the writer refuses the next, so the packet is as full as Limit
// allows.
std::vector<uint8> FillPacket(size_t PayloadBytes, uint32 Limit) {
  const std::vector<uint8> Payload(PayloadBytes, 0x42);
  FNetPacketWriter W(Limit);
  while (W.Add(ENetMessageKind::ActorProps, Payload)) {
  }
  return W.Take();
}
}  // namespace

// Measures filling one unreliable packet from empty. The argument is the payload size: small
// payloads mean more messages, and so more framing, per packet.
static void BM_EncodePacket(benchmark::State& State) {
  const std::vector<uint8> Payload(size_t(State.range(0)), 0x42);
  size_t Bytes = 0;
  for (auto _ : State) {
    FNetPacketWriter W(NetWire::MaxUnreliablePacketBytes);
    while (W.Add(ENetMessageKind::ActorProps, Payload)) {
    }
    // Size is taken from the writer, so the rate covers framing as well as payload.
    Bytes += W.Size();
    benchmark::DoNotOptimize(W.GetBytes().data());
  }
  State.SetBytesProcessed(int64(Bytes));
}
BENCHMARK(BM_EncodePacket)->Arg(8)->Arg(64)->Arg(512);

// The packet is built once, outside the timed loop, so only decoding is measured.
static void BM_DecodePacket(benchmark::State& State) {
  const std::vector<uint8> Packet = FillPacket(size_t(State.range(0)), NetWire::MaxUnreliablePacketBytes);
  // Out lives across iterations, so its storage can be reused rather than allocated each time.
  std::vector<FNetMessageView> Out;
  FNetDecodeError Error;
  for (auto _ : State) {
    if (!DecodeNetPacket(Packet, NetWire::MaxPacketBytes, Out, Error)) State.SkipWithError("decode failed");
    benchmark::DoNotOptimize(Out.data());
  }
  State.SetBytesProcessed(int64(State.iterations() * Packet.size()));
  State.counters["msgs/packet"] = double(Out.size());
}
BENCHMARK(BM_DecodePacket)->Arg(8)->Arg(64)->Arg(512);

// One iteration encodes a welcome and decodes it again, with a fresh target each time.
static void BM_HandshakeCodecs(benchmark::State& State) {
  FNetWelcome Welcome;
  Welcome.PlayerId = 12;
  Welcome.Map = "/Game/Maps/Island";
  std::vector<uint8> Payload;
  for (auto _ : State) {
    EncodeNetPayload(Welcome, Payload);
    FNetWelcome Back;
    FNetDecodeError Error;
    benchmark::DoNotOptimize(DecodeNetPayload({FNetWelcome::Kind, Payload}, Back, Error));
  }
}
BENCHMARK(BM_HandshakeCodecs);

// Client sends a frame of small reliable messages; the server decodes and counts them.
static void BM_MemoryEndpointFrame(benchmark::State& State) {
  qb::log::SetConsoleLevel(ELogVerbosity::Error);
  FMemoryNetwork Net;
  FNetEndpoint Server(std::make_unique<FMemoryTransport>(Net, "mem:host"));
  FNetEndpoint Client(std::make_unique<FMemoryTransport>(Net, "mem:bench"));
  uint64 Got = 0;
  // Set before Listen, so the callback is in place before anything can arrive.
  Server.OnMessage = [&](FNetConnection&, const FNetMessageView&, EChannel) { ++Got; };
  Server.Listen("mem:host", "Bench");
  FNetConnection* C = Client.Connect("mem:host", "");
  // The handshake needs messages both ways, so both ends are ticked for a few rounds; no time
  // passes in them.
  for (int i = 0; i < 4; ++i) {
    Net.Pump(0);
    Server.Tick(0);
    Client.Tick(0);
  }
  if (!C->IsOpen()) State.SkipWithError("handshake failed");
  const std::vector<uint8> Payload(32, 7);
  // With 32-byte payloads, 10 messages make 320 payload bytes a frame and 200 make 6400.
  const int PerFrame = int(State.range(0));
  for (auto _ : State) {
    for (int i = 0; i < PerFrame; ++i) C->SendMessage(ENetMessageKind::RemoteCall, Payload);
    // The client isn't ticked in this loop, so its queued messages are flushed by hand; the pump
    // must then run before the server's tick for them to be received in the same frame.
    Client.Flush();
    Net.Pump(0.016f);
    Server.Tick(0.016f);
  }
  // Counts what reached the server's callback, not what the client sent.
  State.SetItemsProcessed(int64(Got));
  State.counters["bytes/frame"] =
      double(C->GetTransportStats().BytesSent) / double(std::max<int64>(1, int64(State.iterations())));
}
BENCHMARK(BM_MemoryEndpointFrame)->Arg(10)->Arg(200);

BENCHMARK_MAIN();
