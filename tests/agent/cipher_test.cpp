// RC4 against published vectors, and the frame cipher's clear and enciphered parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vyrProto/src/crypto/rc4.h"
#include "vyrProto/src/network.h"

namespace {

using vyr::Bytes;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Reads two digits per byte, so "0102030405" gives five bytes; a last unpaired digit would be
// dropped.
Bytes from_hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Starts a new keystream on each call. The output is sized beforehand because process writes into
// an existing buffer.
Bytes rc4(const Bytes& key, const Bytes& input) {
  vyr::Rc4 cipher(key);
  Bytes out(input.size());
  cipher.process(input, out);
  return out;
}

TEST(AgentRc4, MatchesPublishedVectors) {
  struct Case {
    Bytes key;
    Bytes plain;
    std::string cipher_hex;
  };
  // RC4 XORs its keystream with the input, so the 32 zero bytes of the last case return the
  // keystream itself.
  const std::vector<Case> cases = {
      {bytes_of("Key"), bytes_of("Plaintext"), "BBF316E8D940AF0AD3"},
      {bytes_of("Wiki"), bytes_of("pedia"), "1021BF0420"},
      {bytes_of("Secret"), bytes_of("Attack at dawn"), "459448701A190F4FA514250A38D4"},
      // RFC 6229, 40-bit key, keystream bytes 0 to 31.
      {from_hex("0102030405"), Bytes(32, 0),
       "B2396305F03DC027CCC3524A0A1118A86982944F18FC82D589C403A47A0D0919"},
  };
  for (const auto& c : cases) EXPECT_EQ(rc4(c.key, c.plain), from_hex(c.cipher_hex));
}

// Two calls of 16 zero bytes must yield the same keystream as one call of 32: the second result
// equals bytes 16 to 31 of the last vector above. A cipher that restarted would give "B239..."
// again.
TEST(AgentRc4, StateCarriesOverBetweenCalls) {
  const Bytes key = from_hex("0102030405");
  vyr::Rc4 cipher(key);
  Bytes first(16), second(16);
  cipher.process(Bytes(16, 0), first);
  cipher.process(Bytes(16, 0), second);
  EXPECT_EQ(second, from_hex("6982944F18FC82D589C403A47A0D0919"));
  Bytes none;
  cipher.process(none, none);
}

// The body bytes run 1, 8, 15 and so on, modulo 256. As 7 is odd, the pattern repeats only after
// 256 bytes, so shifted data shows up in a comparison.
Bytes frame_with(std::uint8_t category, std::uint8_t protocol, std::size_t body) {
  Bytes payload;
  vyr::make_base(category, protocol).write(payload);
  for (std::size_t i = 0; i < body; ++i) payload.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  return vyr::make_frame(payload);
}

const Bytes kKey = bytes_of("session-key");

// The exemption of protocols 198 and 199 under category 107 holds for sending only. Deciphering
// the clear payload must therefore change it from byte 17 on, which is byte 19 of the frame
// because of the two length bytes.
TEST(AgentCipher, OutgoingExemptHeaderStaysClearWhileIncomingIsDeciphered) {
  for (std::uint8_t protocol : {198, 199}) {
    Bytes frame = frame_with(107, protocol, 12);
    const Bytes original = frame;
    vyr::encipher_frame(frame, kKey);
    EXPECT_EQ(frame, original);

    Bytes payload(original.begin() + 2, original.end());
    vyr::decipher_payload(payload, kKey);
    EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + 17, original.begin() + 2));
    EXPECT_FALSE(std::equal(payload.begin() + 17, payload.end(), original.begin() + 19));
  }
}

// Two length bytes and 17 header bytes fill the 19-byte frame, and the 17-byte payload is header
// only, so neither has a byte left to encipher.
TEST(AgentCipher, ShortFramesAndPayloadsPassUnchanged) {
  Bytes root;
  vyr::make_base(84, 47).head.write(root);
  Bytes frame = vyr::make_frame(root);  // 19 bytes
  const Bytes frame_before = frame;
  vyr::encipher_frame(frame, kKey);
  EXPECT_EQ(frame, frame_before);

  Bytes payload(17, 3);
  vyr::decipher_payload(payload, kKey);
  EXPECT_EQ(payload, Bytes(17, 3));
}

// Both calls take just the key, so each frame starts its own keystream and no length depends on
// the frame before it. Lengths up to 300 go past RC4's 256-byte state, where its index wraps.
TEST(AgentCipher, EveryBodyLengthRoundTripsWithAFreshState) {
  for (std::size_t body = 1; body <= 300; ++body) {
    SCOPED_TRACE(body);
    Bytes frame = frame_with(84, 52, body);
    const Bytes plain = frame;
    vyr::encipher_frame(frame, kKey);
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 19, plain.begin()));
    EXPECT_NE(frame, plain);
    // The receiver sees the payload without the length prefix and deciphers
    // after its 17 header bytes: the same bytes the sender enciphered.
    Bytes payload(frame.begin() + 2, frame.end());
    vyr::decipher_payload(payload, kKey);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), plain.begin() + 2));
  }
}

}  // namespace
