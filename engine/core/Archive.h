#pragma once
// Binary archive for replication, remote calls and any other outside bytes.
// Every read is bounded: a read past the end, a length over the limit or a bad
// value sets a sticky error and yields a default, so callers check IsError()
// once at the end instead of after every field.
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/core/CoreTypes.h"

class UObject;
class FArchive;

// How object references travel. The net layer installs a map of net ids;
// without one, references travel as asset paths.
class IObjectRefCodec {
 public:
  virtual ~IObjectRefCodec() = default;
  virtual void WriteObject(FArchive& Ar, const UObject* Obj) = 0;
  virtual UObject* ReadObject(FArchive& Ar) = 0;
};

class FArchive {
 public:
  static constexpr uint32 MaxStringBytes = 64 * 1024;
  static constexpr uint32 MaxArrayCount = 1 << 20;

  // Writer.
  FArchive() = default;
  // Reader over bytes that outlive the archive.
  explicit FArchive(std::span<const uint8> In) : Loading(true), Input(In) {}

  bool IsLoading() const { return Loading; }
  bool IsSaving() const { return !Loading; }
  bool IsError() const { return Error; }
  void SetError() { Error = true; }
  const std::vector<uint8>& GetBytes() const { return Output; }
  std::vector<uint8>&& TakeBytes() { return std::move(Output); }
  // Empties a writer for reuse; its buffer keeps its capacity.
  void Clear() {
    Output.clear();
    Error = false;
  }
  // Exchanges a writer's bytes with Other, so two buffers can take turns without copies.
  void SwapBytes(std::vector<uint8>& Other) { Output.swap(Other); }
  size_t Tell() const { return Loading ? Pos : Output.size(); }
  size_t Remaining() const { return Loading ? Input.size() - Pos : 0; }
  // Bytes already read, from Start to the current position (loading only).
  std::span<const uint8> ReadSince(size_t Start) const {
    return Loading && Start <= Pos ? Input.subspan(Start, Pos - Start) : std::span<const uint8>();
  }

  IObjectRefCodec* ObjectCodec = nullptr;

  void WriteBytes(const void* Data, size_t Size) {
    const uint8* p = static_cast<const uint8*>(Data);
    Output.insert(Output.end(), p, p + Size);
  }
  bool ReadBytes(void* Data, size_t Size) {
    if (Error || Size > Input.size() - Pos) {
      Error = true;
      std::memset(Data, 0, Size);
      return false;
    }
    std::memcpy(Data, Input.data() + Pos, Size);
    Pos += Size;
    return true;
  }

  // The next Size bytes, passed over without copying (loading only); empty,
  // with the error set, when they are not all there.
  std::span<const uint8> ReadSpan(size_t Size) {
    if (!Loading || Error || Size > Input.size() - Pos) {
      Error = true;
      return {};
    }
    Pos += Size;
    return Input.subspan(Pos - Size, Size);
  }

  template <class T>
  void WritePod(const T& V) { WriteBytes(&V, sizeof(T)); }
  template <class T>
  T ReadPod() {
    T V{};
    ReadBytes(&V, sizeof(T));
    return V;
  }

  // Unsigned LEB128: small counts and indices cost one byte. Only the minimal
  // form is read (no trailing zero groups), so each value has one encoding.
  void WriteVarU(uint64 V) {
    do {
      uint8 b = V & 0x7F;
      V >>= 7;
      if (V) b |= 0x80;
      Output.push_back(b);
    } while (V);
  }
  uint64 ReadVarU() {
    uint64 V = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      uint8 b = 0;
      if (!ReadBytes(&b, 1)) return 0;
      // The tenth byte holds only the top bit; anything more would be cut off.
      if (shift == 63 && (b & 0x7E)) {
        Error = true;
        return 0;
      }
      V |= uint64(b & 0x7F) << shift;
      if (!(b & 0x80)) {
        if (b == 0 && shift > 0) {
          Error = true;
          return 0;
        }
        return V;
      }
    }
    Error = true;
    return 0;
  }
  void WriteVarI(int64 V) { WriteVarU((uint64(V) << 1) ^ uint64(V >> 63)); }
  int64 ReadVarI() {
    uint64 U = ReadVarU();
    return int64(U >> 1) ^ -int64(U & 1);
  }

  void WriteString(const std::string& S) {
    WriteVarU(S.size());
    WriteBytes(S.data(), S.size());
  }
  std::string ReadString() {
    uint64 n = ReadVarU();
    if (n > MaxStringBytes || n > Remaining()) {
      Error = true;
      return {};
    }
    std::string S(n, '\0');
    ReadBytes(S.data(), n);
    return S;
  }

  // A count read from outside is bounded by what is left to read, so a forged
  // count cannot make us allocate.
  uint32 ReadCount(size_t MinElementBytes = 1) {
    uint64 n = ReadVarU();
    if (n > MaxArrayCount || n * (MinElementBytes ? MinElementBytes : 1) > Remaining()) {
      Error = true;
      return 0;
    }
    return static_cast<uint32>(n);
  }

 private:
  bool Loading = false;
  bool Error = false;
  std::vector<uint8> Output;
  std::span<const uint8> Input;
  size_t Pos = 0;
};
