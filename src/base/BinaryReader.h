#pragma once
// A checked reader over the bytes of a binary file. Every getter checks that the bytes it
// needs lie inside the data and otherwise raises EMapError naming the file, the offset and,
// when one is set, what was being read ("record 12"). Counts and lengths read from a file are
// checked with requireRemaining()/requireRange() before anything is sized from them.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace trevanix {

class BinaryReader {
public:
  // Reads over bytes that outlive the reader; name is the file name used in messages.
  // baseOffset is where these bytes start in the file (messages give file offsets).
  BinaryReader(const char* data, int64_t size, QString name, int64_t baseOffset = 0);
  explicit BinaryReader(const QByteArray& bytes, QString name)
      : BinaryReader(bytes.constData(), bytes.size(), std::move(name)) {}

  const QString& name() const { return name_; }
  int64_t size() const { return size_; }
  int64_t pos() const { return pos_; }
  int64_t remaining() const { return size_ - pos_; }
  bool atEnd() const { return pos_ >= size_; }

  // What is being read, for messages ("record 12"); empty for none.
  void setContext(const QString& context) { context_ = context, contextNumber_ = -1; }
  // The same with a number after the text ("record", 12 reads "record 12"); the number is
  // written out only when a message needs it.
  void setContext(const QString& context, int64_t number) { context_ = context, contextNumber_ = number; }
  QString context() const {
    return contextNumber_ < 0 ? context_ : context_ + QLatin1Char(' ') + QString::number(contextNumber_);
  }

  // Moves to an absolute offset (0 .. size); past the end raises.
  void seek(int64_t offset);
  void skip(int64_t count);
  // Raises unless count more bytes follow the current position (count < 0 raises too).
  void requireRemaining(int64_t count) const;
  // Raises unless [offset, offset + count) lies inside the data.
  void requireRange(int64_t offset, int64_t count) const;

  uint8_t u8() { return uint8_t(*take(1)); }
  uint16_t u16le() { return uint16_t(load<2>(false)); }
  int16_t i16le() { return int16_t(load<2>(false)); }
  uint16_t u16be() { return uint16_t(load<2>(true)); }
  uint32_t u32le() { return uint32_t(load<4>(false)); }
  int32_t i32le() { return int32_t(uint32_t(load<4>(false))); }
  uint32_t u32be() { return uint32_t(load<4>(true)); }
  int32_t i32be() { return int32_t(uint32_t(load<4>(true))); }
  uint64_t u64le() { return load<8>(false); }
  uint64_t u64be() { return load<8>(true); }
  float f32le() {
    const auto bits = uint32_t(load<4>(false));
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  double f64le() { return f64(false); }
  double f64be() { return f64(true); }
  // count raw bytes (a view into the data).
  std::string_view bytes(int64_t count) { return std::string_view(take(count), size_t(count)); }

  // Raises the reader's error for the current position with the given text.
  [[noreturn]] void fail(const QString& what) const;
  [[noreturn]] void failAt(int64_t offset, const QString& what) const;

private:
  double f64(bool bigEndian) {
    const uint64_t bits = load<8>(bigEndian);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  const char* take(int64_t count) {
    requireRemaining(count);
    const char* p = data_ + pos_;
    pos_ += count;
    return p;
  }
  template <int N>
  uint64_t load(bool bigEndian) {
    const auto* p = reinterpret_cast<const unsigned char*>(take(N));
    uint64_t v = 0;
    if (bigEndian)
      for (int i = 0; i < N; ++i) v = (v << 8) | p[i];
    else
      for (int i = N - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }

  const char* data_;
  int64_t size_;
  int64_t pos_ = 0;
  int64_t base_ = 0;
  QString name_;
  QString context_;
  int64_t contextNumber_ = -1;
};

}  // namespace trevanix
