#pragma once
// Writing drawn pictures to files.

#include <QImage>
#include <QIODevice>
#include <optional>

namespace trevanix {

// An RGB32 picture of at most 256 colours with a palette instead: the same pixels,
// resolution and text, one byte per pixel. nullopt for more colours or another format.
std::optional<QImage> WithPalette(const QImage& picture);

// Writes an opaque picture as PNG. A picture of at most 256 colours (most maps) is written
// with a palette, which holds the same pixels in a third of the data and so is written in a
// fraction of the time; others are written as RGB with fast compression. False when the
// device refuses.
bool WritePng(const QImage& picture, QIODevice& device);

}  // namespace trevanix
