// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/loader/archives/lha_entry_decoder.h"

#include <lha_decoder.h>

#include <new>
#include <string>

#include "platform/loader/archives/lha_compressed_input.h"
#include "platform/loader/archives/lha_lh2_decoder.h"
#include "platform/loader/archives/lha_lh3_decoder.h"

namespace dos {
namespace {

// An entry the lhasa library decodes, reading from memory.
class LhasaEntryDecoder final : public LhaEntryDecoder {
 public:
  explicit LhasaEntryDecoder(std::span<const uint8_t> compressed) : input_{compressed} {}
  ~LhasaEntryDecoder() override {
    if (decoder_ != nullptr) lha_decoder_free(decoder_);
  }
  LhasaEntryDecoder(const LhasaEntryDecoder&) = delete;
  LhasaEntryDecoder& operator=(const LhasaEntryDecoder&) = delete;

  bool Start(LHADecoderType* type, uint64_t original_length) {
    decoder_ = lha_decoder_new(type, ReadLhaCompressed, &input_, static_cast<size_t>(original_length));
    return decoder_ != nullptr;
  }
  size_t Read(std::span<uint8_t> out) override { return lha_decoder_read(decoder_, out.data(), out.size()); }
  uint16_t Crc() const override { return lha_decoder_get_crc(decoder_); }

 private:
  LhaCompressedInput input_;
  LHADecoder* decoder_ = nullptr;
};

LHADecoderType* LhasaType(std::string_view method) {
  std::string name(method);
  return lha_decoder_for_name(name.data());
}

}  // namespace

bool LhaMethodDecodedHere(std::string_view method) { return method == "-lh2-" || method == "-lh3-"; }

bool LhaMethodDecodable(std::string_view method) {
  return LhaMethodDecodedHere(method) || LhasaType(method) != nullptr;
}

std::unique_ptr<LhaEntryDecoder> NewLhaEntryDecoder(std::string_view method, std::span<const uint8_t> compressed,
                                                    uint64_t original_length) {
  if (method == "-lh2-")
    return std::unique_ptr<LhaEntryDecoder>(new (std::nothrow) Lh2Decoder(compressed, original_length));
  if (method == "-lh3-")
    return std::unique_ptr<LhaEntryDecoder>(new (std::nothrow) Lh3Decoder(compressed, original_length));
  LHADecoderType* type = LhasaType(method);
  if (type == nullptr) return nullptr;
  std::unique_ptr<LhasaEntryDecoder> decoder(new (std::nothrow) LhasaEntryDecoder(compressed));
  if (!decoder || !decoder->Start(type, original_length)) return nullptr;
  return decoder;
}

const char* LhaDamageCause(LhaDecodeFault fault) {
  switch (fault) {
    case LhaDecodeFault::kCutShort:
      return "its compressed data ends too soon (the archive is damaged)";
    case LhaDecodeFault::kInvalid:
      return "its compressed data is not valid (the archive is damaged)";
    case LhaDecodeFault::kNone:
      break;
  }
  return "its CRC is wrong (the archive is damaged)";
}

}  // namespace dos
