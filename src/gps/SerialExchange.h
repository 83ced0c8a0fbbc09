#pragma once
// What the drivers of a conversation with a unit on a serial line share: clearing what the line
// held before the conversation, writing the engine's output, and the error that ends it.

#include "gps/SerialLine.h"

#include <QByteArray>
#include <QString>

namespace trevanix {

// Reads and drops what the line holds now (bounded: a line that never pauses stops after 4 MB).
inline void DiscardPendingInput(TSerialLine& line) {
  char scratch[4096];
  for (int i = 0; i < 1024 && line.Read(scratch, sizeof scratch) > 0; ++i) {
  }
}

// The line's own error text, else `fallback`.
inline QString LineErrorText(TSerialLine& line, const char* fallback) {
  return line.ErrorText().isEmpty() ? QString::fromLatin1(fallback) : line.ErrorText();
}

// Writes `out` unless an error already ended the conversation; a short write sets the error.
inline void WriteOrFail(TSerialLine& line, const QByteArray& out, QString& error) {
  if (out.isEmpty() || !error.isEmpty()) return;
  if (line.Write(out) != out.size()) error = LineErrorText(line, "the line refused bytes");
}

}  // namespace trevanix
