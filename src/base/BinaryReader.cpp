/*
 * Checks every position and length against the bytes before the reader moves, and raises EMapError
 * with a message built from the file name, any context and the offset.
 */
#include "base/BinaryReader.h"

#include "base/Errors.h"

namespace trevanix {

BinaryReader::BinaryReader(const char* data, int64_t size, QString name, int64_t baseOffset)
    : data_(data), size_(size < 0 ? 0 : size), base_(baseOffset), name_(std::move(name)) {}

void BinaryReader::failAt(int64_t offset, const QString& what) const {
  QString text = name_;
  if (!context_.isEmpty()) text += QStringLiteral(", ") + context();
  // With a base offset the message gives offsets in the whole file and where the part read ends,
  // not positions within this slice.
  if (base_ == 0)
    text += QStringLiteral(": %1 (offset %2, file size %3)").arg(what).arg(offset).arg(size_);
  else
    text += QStringLiteral(": %1 (offset %2 in the file, the part read ends at %3)").arg(what).arg(base_ + offset).arg(base_ + size_);
  throw EMapError(text);
}

void BinaryReader::fail(const QString& what) const { failAt(pos_, what); }

void BinaryReader::requireRemaining(int64_t count) const {
  if (count < 0) fail(QStringLiteral("negative length %1").arg(count));
  // Compared against what is left rather than added to pos_, so a huge count cannot overflow.
  if (count > size_ - pos_)
    fail(QStringLiteral("unexpected end of file, %1 bytes needed, %2 left").arg(count).arg(size_ - pos_));
}

void BinaryReader::requireRange(int64_t offset, int64_t count) const {
  if (offset < 0 || count < 0) failAt(offset, QStringLiteral("negative offset or length %1").arg(count));
  if (offset > size_ || count > size_ - offset)
    failAt(offset, QStringLiteral("%1 bytes from here lie past the end of the file").arg(count));
}

void BinaryReader::seek(int64_t offset) {
  // The end itself (offset equal to size) is a valid position.
  if (offset < 0 || offset > size_) failAt(offset, QStringLiteral("offset outside the file"));
  pos_ = offset;
}

void BinaryReader::skip(int64_t count) {
  requireRemaining(count);
  pos_ += count;
}

}  // namespace trevanix
